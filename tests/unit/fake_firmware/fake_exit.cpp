// ExitBootServices and SetVirtualAddressMap of the fake firmware; after a
// successful exit, boot services and the console fail the test.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "tests/unit/fake_firmware/fake_boot_services_internal.h"

namespace fake_firmware {
namespace {

// Models the one-way step out of boot services. exit_boot_services() first uses up the planned
// stale-key refusals, then checks the key, and on success has leave_boot_services() point the
// system table at copies whose slots report a test failure. set_virtual_address_map() reads the
// exited flag to detect a call that comes too early, and records what it was given. reset_exit()
// clears this state but does not restore the table pointers; reset() does that, so it has to run
// first.
unsigned stale_exits;
std::vector<Region> added_on_stale_exit;
bool exited;
std::vector<VirtualMapCall> virtual_map_calls_;
EFI_BOOT_SERVICES after_exit_boot;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL after_exit_con_out;

template <typename Fn>
struct AfterExit;

// Takes a slot's function pointer type apart so that call() gets exactly the same parameters. It
// matches only slots that return EFI_STATUS; a slot with another return type does not compile
// here.
template <typename... Args>
struct AfterExit<EFI_STATUS (*)(Args...)> {
    template <const char *Name>
    static EFI_STATUS call(Args...)
    {
        ADD_FAILURE() << Name << " called after ExitBootServices";
        return EFI_UNSUPPORTED;
    }
};

// The name needs static storage because its address is a template argument. Each slot thus gets
// its own function, which can name the service without any extra parameter.
#define AFTER_EXIT_SLOT(table, member)                                                 \
    do {                                                                               \
        static constexpr char slot_name[] = #member;                                   \
        (table).member = AfterExit<decltype((table).member)>::call<slot_name>;         \
    } while (0)

// Every typed boot service, and console output, is gone after the exit.
void leave_boot_services(EFI_SYSTEM_TABLE &st)
{
    // Starting from a full copy keeps the header and the slots not replaced below. The original
    // table stays untouched, and reset() points the system table back to it.
    after_exit_boot = *st.BootServices;
    AFTER_EXIT_SLOT(after_exit_boot, AllocatePages);
    AFTER_EXIT_SLOT(after_exit_boot, FreePages);
    AFTER_EXIT_SLOT(after_exit_boot, GetMemoryMap);
    AFTER_EXIT_SLOT(after_exit_boot, AllocatePool);
    AFTER_EXIT_SLOT(after_exit_boot, FreePool);
    AFTER_EXIT_SLOT(after_exit_boot, CreateEvent);
    AFTER_EXIT_SLOT(after_exit_boot, SetTimer);
    AFTER_EXIT_SLOT(after_exit_boot, WaitForEvent);
    AFTER_EXIT_SLOT(after_exit_boot, CloseEvent);
    AFTER_EXIT_SLOT(after_exit_boot, HandleProtocol);
    AFTER_EXIT_SLOT(after_exit_boot, LocateHandle);
    AFTER_EXIT_SLOT(after_exit_boot, LocateDevicePath);
    AFTER_EXIT_SLOT(after_exit_boot, InstallConfigurationTable);
    AFTER_EXIT_SLOT(after_exit_boot, ExitBootServices);
    AFTER_EXIT_SLOT(after_exit_boot, Stall);
    AFTER_EXIT_SLOT(after_exit_boot, DisconnectController);
    AFTER_EXIT_SLOT(after_exit_boot, LocateProtocol);
    st.BootServices = &after_exit_boot;

    after_exit_con_out = *st.ConOut;
    AFTER_EXIT_SLOT(after_exit_con_out, OutputString);
    st.ConOut = &after_exit_con_out;
    st.StdErr = &after_exit_con_out;
}

EFI_STATUS EFIAPI exit_boot_services(EFI_HANDLE, UINTN map_key)
{
    if (const auto failure = detail::injected_failure("ExitBootServices"))
        return *failure;
    // Comes before the key check, so even the current key is refused. After
    // stale_map_key_on_exit(2), calls 1 and 2 fail and call 3 is judged by its key. An injected
    // failure does not use up one of these refusals.
    if (stale_exits > 0) {
        --stale_exits;
        detail::memory_map_changed();
        for (const Region &r : added_on_stale_exit)
            add_region(r);
        return EFI_INVALID_PARAMETER;
    }
    if (map_key != current_map_key())
        return EFI_INVALID_PARAMETER;
    exited = true;
    leave_boot_services(tables());
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI set_virtual_address_map(UINTN map_size, UINTN desc_size, UINT32 version,
                                          EFI_MEMORY_DESCRIPTOR *map)
{
    if (const auto failure = detail::injected_failure("SetVirtualAddressMap"))
        return *failure;
    if (!exited)
        ADD_FAILURE() << "SetVirtualAddressMap called before ExitBootServices";
    VirtualMapCall call{map_size, desc_size, version, {}};
    // Steps by the caller's descriptor size, which may exceed sizeof d: 96 bytes in steps of 48
    // give descriptors at 0 and 48. A size of 0 would never advance, so it records no descriptors.
    for (UINTN offset = 0; desc_size != 0 && offset < map_size; offset += desc_size) {
        EFI_MEMORY_DESCRIPTOR d;
        std::memcpy(&d, reinterpret_cast<const uint8_t *>(map) + offset, sizeof d);
        call.descriptors.push_back(d);
    }
    virtual_map_calls_.push_back(call);
    return EFI_SUCCESS;
}

} // namespace

void stale_map_key_on_exit(unsigned times, std::vector<Region> added)
{
    stale_exits = times;
    added_on_stale_exit = std::move(added);
}

bool boot_services_exited()
{
    return exited;
}

const std::vector<VirtualMapCall> &virtual_map_calls()
{
    return virtual_map_calls_;
}

namespace detail {

void reset_exit(EFI_SYSTEM_TABLE &st)
{
    stale_exits = 0;
    added_on_stale_exit.clear();
    exited = false;
    virtual_map_calls_.clear();
    st.BootServices->ExitBootServices = exit_boot_services;
    st.RuntimeServices->SetVirtualAddressMap = set_virtual_address_map;
}

} // namespace detail
} // namespace fake_firmware
