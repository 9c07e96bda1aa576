// The fake firmware's tables, its failure injection and its reset.
#include "tests/unit/fake_firmware/fake_firmware.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "efi/entry/system_table.h"
#include "tests/unit/fake_firmware/fake_firmware_internal.h"

namespace fake_firmware {
namespace {

// Builds a complete set of firmware tables in static storage, in which each service slot first
// reports a test failure; the reset functions of the other sources then replace the slots they
// implement. Implemented services call injected_failure() on entry, which counts the call and
// looks for a failure armed by fail_call(). Unimplemented ones end in unexpected_call(), which
// counts too. reset() must therefore run before any other reset function, and failures are armed
// after it. The tables keep their addresses across resets.
struct Tables {
    EFI_SYSTEM_TABLE system;
    EFI_BOOT_SERVICES boot;
    EFI_RUNTIME_SERVICES runtime;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL con_out;
    SIMPLE_TEXT_OUTPUT_MODE con_out_mode;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL con_in;
};

Tables tables_;
char16_t vendor[] = u"Orvex fake firmware";
// Distinct addresses that stand for handles and events.
char console_in_handle, console_out_handle, std_err_handle, wait_for_key_event;

// The transparent comparison lets fail_call() and call_count() search by string_view without
// building a string.
std::set<std::string, std::less<>> known_services;
std::map<std::string, unsigned, std::less<>> calls;
struct ArmedFailure {
    std::string service;
    unsigned nth_call;
    EFI_STATUS status;
};
std::vector<ArmedFailure> armed;

EFI_TABLE_HEADER header(UINT64 signature, UINT32 size)
{
    // The revision holds the major number in the upper 16 bits and the minor in the lower: 2 and
    // 70 give 0x20046, which stands for UEFI 2.7.
    return EFI_TABLE_HEADER{signature, (2u << 16) | 70u, size, 0, 0};
}

void fill_boot_services(EFI_BOOT_SERVICES &bs)
{
    // Clears everything first, so no slot from the previous test survives. Slots that are to work
    // must be set after this function has run.
    bs = EFI_BOOT_SERVICES{};
    bs.Hdr = header(EFI_BOOT_SERVICES_SIGNATURE, sizeof bs);
    FAKE_UNEXPECTED_SLOT(bs, RaiseTPL);
    FAKE_UNEXPECTED_SLOT(bs, RestoreTPL);
    FAKE_UNEXPECTED_SLOT(bs, AllocatePages);
    FAKE_UNEXPECTED_SLOT(bs, FreePages);
    FAKE_UNEXPECTED_SLOT(bs, GetMemoryMap);
    FAKE_UNEXPECTED_SLOT(bs, AllocatePool);
    FAKE_UNEXPECTED_SLOT(bs, FreePool);
    FAKE_UNEXPECTED_SLOT(bs, CreateEvent);
    FAKE_UNEXPECTED_SLOT(bs, SetTimer);
    FAKE_UNEXPECTED_SLOT(bs, WaitForEvent);
    FAKE_UNEXPECTED_SLOT(bs, SignalEvent);
    FAKE_UNEXPECTED_SLOT(bs, CloseEvent);
    FAKE_UNEXPECTED_SLOT(bs, CheckEvent);
    FAKE_UNEXPECTED_SLOT(bs, InstallProtocolInterface);
    FAKE_UNEXPECTED_SLOT(bs, ReinstallProtocolInterface);
    FAKE_UNEXPECTED_SLOT(bs, UninstallProtocolInterface);
    FAKE_UNEXPECTED_SLOT(bs, HandleProtocol);
    FAKE_UNEXPECTED_SLOT(bs, Reserved);
    FAKE_UNEXPECTED_SLOT(bs, RegisterProtocolNotify);
    FAKE_UNEXPECTED_SLOT(bs, LocateHandle);
    FAKE_UNEXPECTED_SLOT(bs, LocateDevicePath);
    FAKE_UNEXPECTED_SLOT(bs, InstallConfigurationTable);
    FAKE_UNEXPECTED_SLOT(bs, LoadImage);
    FAKE_UNEXPECTED_SLOT(bs, StartImage);
    FAKE_UNEXPECTED_SLOT(bs, Exit);
    FAKE_UNEXPECTED_SLOT(bs, UnloadImage);
    FAKE_UNEXPECTED_SLOT(bs, ExitBootServices);
    FAKE_UNEXPECTED_SLOT(bs, GetNextMonotonicCount);
    FAKE_UNEXPECTED_SLOT(bs, Stall);
    FAKE_UNEXPECTED_SLOT(bs, SetWatchdogTimer);
    FAKE_UNEXPECTED_SLOT(bs, ConnectController);
    FAKE_UNEXPECTED_SLOT(bs, DisconnectController);
    FAKE_UNEXPECTED_SLOT(bs, OpenProtocol);
    FAKE_UNEXPECTED_SLOT(bs, CloseProtocol);
    FAKE_UNEXPECTED_SLOT(bs, OpenProtocolInformation);
    FAKE_UNEXPECTED_SLOT(bs, ProtocolsPerHandle);
    FAKE_UNEXPECTED_SLOT(bs, LocateHandleBuffer);
    FAKE_UNEXPECTED_SLOT(bs, LocateProtocol);
    FAKE_UNEXPECTED_SLOT(bs, InstallMultipleProtocolInterfaces);
    FAKE_UNEXPECTED_SLOT(bs, UninstallMultipleProtocolInterfaces);
    FAKE_UNEXPECTED_SLOT(bs, CalculateCrc32);
    FAKE_UNEXPECTED_SLOT(bs, CopyMem);
    FAKE_UNEXPECTED_SLOT(bs, SetMem);
    FAKE_UNEXPECTED_SLOT(bs, CreateEventEx);
}

void fill_runtime_services(EFI_RUNTIME_SERVICES &rt)
{
    rt = EFI_RUNTIME_SERVICES{};
    rt.Hdr = header(EFI_RUNTIME_SERVICES_SIGNATURE, sizeof rt);
    FAKE_UNEXPECTED_SLOT(rt, GetTime);
    FAKE_UNEXPECTED_SLOT(rt, SetTime);
    FAKE_UNEXPECTED_SLOT(rt, GetWakeupTime);
    FAKE_UNEXPECTED_SLOT(rt, SetWakeupTime);
    FAKE_UNEXPECTED_SLOT(rt, SetVirtualAddressMap);
    FAKE_UNEXPECTED_SLOT(rt, ConvertPointer);
    FAKE_UNEXPECTED_SLOT(rt, GetVariable);
    FAKE_UNEXPECTED_SLOT(rt, GetNextVariableName);
    FAKE_UNEXPECTED_SLOT(rt, SetVariable);
    FAKE_UNEXPECTED_SLOT(rt, GetNextHighMonotonicCount);
    FAKE_UNEXPECTED_SLOT(rt, ResetSystem);
    FAKE_UNEXPECTED_SLOT(rt, UpdateCapsule);
    FAKE_UNEXPECTED_SLOT(rt, QueryCapsuleCapabilities);
    FAKE_UNEXPECTED_SLOT(rt, QueryVariableInfo);
}

void fill_console(Tables &t)
{
    t.con_out = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{};
    FAKE_UNEXPECTED_SLOT(t.con_out, Reset);
    FAKE_UNEXPECTED_SLOT(t.con_out, OutputString);
    FAKE_UNEXPECTED_SLOT(t.con_out, TestString);
    FAKE_UNEXPECTED_SLOT(t.con_out, QueryMode);
    FAKE_UNEXPECTED_SLOT(t.con_out, SetMode);
    FAKE_UNEXPECTED_SLOT(t.con_out, SetAttribute);
    FAKE_UNEXPECTED_SLOT(t.con_out, ClearScreen);
    FAKE_UNEXPECTED_SLOT(t.con_out, SetCursorPosition);
    FAKE_UNEXPECTED_SLOT(t.con_out, EnableCursor);
    // One supported mode, number 0 being current, with a visible cursor at column 0, row 0.
    t.con_out_mode = SIMPLE_TEXT_OUTPUT_MODE{1, 0, 0x07, 0, 0, 1};
    t.con_out.Mode = &t.con_out_mode;

    t.con_in = EFI_SIMPLE_TEXT_INPUT_PROTOCOL{};
    FAKE_UNEXPECTED_SLOT(t.con_in, Reset);
    FAKE_UNEXPECTED_SLOT(t.con_in, ReadKeyStroke);
    t.con_in.WaitForKey = &wait_for_key_event;
}

} // namespace

EFI_SYSTEM_TABLE *reset()
{
    // Must come before the tables are filled and the services set up, or names registered on the
    // way would be lost again.
    known_services.clear();
    calls.clear();
    armed.clear();

    Tables &t = tables_;
    fill_boot_services(t.boot);
    fill_runtime_services(t.runtime);
    fill_console(t);

    // Rebuilding the whole table also undoes an earlier ExitBootServices, which had pointed
    // BootServices, ConOut and StdErr at its own copies.
    t.system = EFI_SYSTEM_TABLE{};
    t.system.Hdr = header(EFI_SYSTEM_TABLE_SIGNATURE, sizeof t.system);
    t.system.FirmwareVendor = vendor;
    t.system.FirmwareRevision = 0x10000;
    t.system.ConsoleInHandle = &console_in_handle;
    t.system.ConIn = &t.con_in;
    t.system.ConsoleOutHandle = &console_out_handle;
    t.system.ConOut = &t.con_out;
    t.system.StandardErrorHandle = &std_err_handle;
    t.system.StdErr = &t.con_out;
    t.system.RuntimeServices = &t.runtime;
    t.system.BootServices = &t.boot;

    // These get the system table and need its pointers in place, so they follow the assignments
    // above.
    detail::reset_pool(t.system);
    detail::reset_console(t.system);

    system_table = &t.system;
    return &t.system;
}

EFI_SYSTEM_TABLE &tables()
{
    return tables_.system;
}

void fail_call(std::string_view service, unsigned nth_call, EFI_STATUS status)
{
    // Catches a misspelt name, which would otherwise arm a failure that never happens. The entry
    // is still added, as ADD_FAILURE does not stop the test.
    if (known_services.find(service) == known_services.end())
        ADD_FAILURE() << "fail_call: the fake firmware has no service \"" << service << "\"";
    // nth_call is 1-based and counts from the reset, not from here: after two calls of a service,
    // 3 hits the next one, while 1 or 2 no longer has any effect.
    armed.push_back(ArmedFailure{std::string(service), nth_call, status});
}

unsigned call_count(std::string_view service)
{
    const auto it = calls.find(service);
    // Looks up with find, not operator[], so that asking about a service adds no zero entry to
    // calls_made().
    return it == calls.end() ? 0 : it->second;
}

std::vector<ServiceCalls> calls_made()
{
    std::vector<ServiceCalls> made;
    // The map yields the services sorted by name, not in call order, and holds only those called
    // at least once.
    for (const auto &[service, count] : calls)
        made.push_back(ServiceCalls{service, count});
    return made;
}

namespace detail {

void register_service(const char *service)
{
    known_services.insert(service);
}

std::optional<EFI_STATUS> injected_failure(const char *service)
{
    // Counted before the search, so failed calls count as well. A service must come here exactly
    // once per call, before it checks its arguments; otherwise the numbers given to fail_call()
    // would shift.
    const unsigned call = ++calls[service];
    for (const ArmedFailure &failure : armed) {
        // Compares the text of the names, not pointers. If two entries name the same call, the one
        // armed first wins. Entries are not removed, but the rising count has each match just one
        // call.
        if (failure.service == service && failure.nth_call == call)
            return failure.status;
    }
    return std::nullopt;
}

EFI_STATUS unexpected_call(const char *service)
{
    // Armed failures are not consulted here, so fail_call() has no influence on an unimplemented
    // service: it returns EFI_UNSUPPORTED and fails the test.
    ++calls[service];
    ADD_FAILURE() << "the fake firmware does not implement " << service;
    return EFI_UNSUPPORTED;
}

} // namespace detail
} // namespace fake_firmware
