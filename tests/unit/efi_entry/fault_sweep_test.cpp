// Every firmware call of a normal boot, made to fail once: the entry
// returns or goes on as the flow says, and what stays allocated is what
// the release rules keep (plus, for a failed release, what it held).
#include <gtest/gtest.h>

#include <map>

#include "efi/entry/cpu_state.h"
#include "tests/unit/efi_fakes/boot_firmware.h"
#include "tests/unit/fake_firmware/fault_sweep.h"

namespace {

using fake_firmware::console_text_utf8;

struct Outcome {
    bool boots;
    EFI_STATUS status;  // when it does not boot
    size_t pools;       // pool blocks left
    UINT64 pages;       // pages left
    bool cpu_table;     // CPU-state table still installed
};

// A normal boot keeps the 32 MiB kernel region and the 2 MiB tree; the CPU
// record, the memory-reservation header, the command line, the runtime map
// and the final map.
constexpr UINT64 kBootPages = 0x2000 + 512;
constexpr Outcome kBoots{true, 0, 5, kBootPages, true};

Outcome fails(EFI_STATUS status, size_t pools, bool cpu_table = true)
{
    return Outcome{false, status, pools, 0, cpu_table};
}

struct Injection {
    const char *service;
    unsigned nth;
    EFI_STATUS injected;
};

bool operator<(const Injection &a, const Injection &b)
{
    const int order = std::string(a.service).compare(b.service);
    if (order != 0)
        return order < 0;
    return a.nth != b.nth ? a.nth < b.nth : a.injected < b.injected;
}

constexpr EFI_STATUS kOOR = EFI_OUT_OF_RESOURCES;

const std::map<Injection, Outcome> &expected_outcomes()
{
    static const std::map<Injection, Outcome> table = {
        // CPU record; command line; option copy; kernel-placement map;
        // memory-reservation header; runtime map; final map.
        {{"AllocatePool", 1, kOOR}, fails(kOOR, 0, false)},
        {{"AllocatePool", 2, kOOR}, fails(EFI_OUT_OF_RESOURCES, 1)},
        {{"AllocatePool", 3, kOOR}, fails(kOOR, 1)},
        {{"AllocatePool", 4, kOOR}, fails(kOOR, 1)},
        {{"AllocatePool", 5, kOOR}, Outcome{true, 0, 4, kBootPages, true}},
        {{"AllocatePool", 6, kOOR}, fails(kOOR, 2)},
        {{"AllocatePool", 7, kOOR}, fails(EFI_LOAD_ERROR, 2)},
        // The option copy and the placement map stay when their release fails.
        {{"FreePool", 1, kOOR}, Outcome{true, 0, 6, kBootPages, true}},
        {{"FreePool", 2, kOOR}, Outcome{true, 0, 6, kBootPages, true}},
        // The 34 MiB block (refused: no other region fits); tree.
        {{"AllocatePages", 1, kOOR}, fails(EFI_NOT_FOUND, 1)},
        {{"AllocatePages", 2, kOOR}, fails(EFI_LOAD_ERROR, 2)},
        // Head (3 pages) and tail (509 pages) of the block stay.
        {{"FreePages", 1, kOOR}, Outcome{true, 0, 5, kBootPages + 3, true}},
        {{"FreePages", 2, kOOR}, Outcome{true, 0, 5, kBootPages + 509, true}},
        // Placement map; runtime map; final map.
        {{"GetMemoryMap", 1, kOOR}, fails(kOOR, 1)},
        {{"GetMemoryMap", 2, kOOR}, fails(kOOR, 2)},
        {{"GetMemoryMap", 3, kOOR}, fails(EFI_LOAD_ERROR, 2)},
        {{"HandleProtocol", 1, kOOR}, fails(kOOR, 1)},
        {{"LocateHandle", 1, kOOR}, kBoots},
        // CPU-state table; memory-reservation list (its header stays).
        {{"InstallConfigurationTable", 1, kOOR}, fails(kOOR, 0, false)},
        {{"InstallConfigurationTable", 2, kOOR}, kBoots},
        // After an ExitBootServices call the final map is never released; a
        // stale key is retried.
        {{"ExitBootServices", 1, kOOR}, fails(EFI_LOAD_ERROR, 3)},
        {{"ExitBootServices", 1, EFI_INVALID_PARAMETER}, kBoots},
        {{"SetVirtualAddressMap", 1, kOOR}, kBoots},
    };
    return table;
}

// Console output that fails changes nothing.
constexpr EFI_STATUS kConsoleFault = EFI_LOAD_ERROR;

const Outcome *expected_outcome(const fake_firmware::Fault &fault)
{
    if (fault.service == "OutputString")
        return &kBoots;
    const Injection injection{fault.service.c_str(), fault.nth, fault.status};
    const auto it = expected_outcomes().find(injection);
    return it == expected_outcomes().end() ? nullptr : &it->second;
}

void check(const EntryResult &r, const Outcome &expected)
{
    ASSERT_EQ(r.reentered, expected.boots) << console_text_utf8();
    if (!expected.boots) {
        EXPECT_EQ(r.status, expected.status);
        EXPECT_FALSE(fake_firmware::boot_services_exited());
    }
    EXPECT_EQ(fake_firmware::live_pools().size(), expected.pools);
    EXPECT_EQ(fake_firmware::live_page_count(), expected.pages);
    EXPECT_EQ(fake_firmware::config_table(ORVEX_EFI_CPU_STATE_TABLE_GUID) != nullptr,
              expected.cpu_table);
}

TEST(FaultSweep, EveryCallOfANormalBootFailsOnce)
{
    BootFirmware firmware;
    fake_firmware::FaultSweep sweep;
    sweep.set_up = [&] { firmware.set_up(); };
    sweep.run = [&](const fake_firmware::Fault *fault) {
        const EntryResult r = firmware.boot();
        const Outcome *expected = fault == nullptr ? &kBoots : expected_outcome(*fault);
        ASSERT_NE(expected, nullptr);
        check(r, *expected);
    };
    sweep.failures = [](const std::string &service, unsigned nth) {
        if (service == "OutputString")
            return std::vector<EFI_STATUS>{kConsoleFault};
        std::vector<EFI_STATUS> statuses;
        for (const auto &[injection, outcome] : expected_outcomes()) {
            if (injection.service == service && injection.nth == nth)
                statuses.push_back(injection.injected);
        }
        EXPECT_FALSE(statuses.empty()) << service << " #" << nth << " has no expected outcome";
        return statuses;
    };

    std::map<std::string, unsigned> calls;
    for (const auto &made : fake_firmware::sweep_faults(sweep))
        calls[made.service] = made.count;
    // The table names no call that a normal boot does not make.
    for (const auto &[injection, outcome] : expected_outcomes())
        EXPECT_LE(injection.nth, calls[injection.service]) << injection.service;
}

} // namespace
