// The fake firmware itself: its tables, its pool bookkeeping, its console
// record and its failure injection with the fault sweep, on which the EFI
// stub's tests rely.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "efi/entry/system_table.h"
#include "tests/unit/fake_firmware/fake_firmware.h"
#include "tests/unit/fake_firmware/fault_sweep.h"

namespace {

class FakeFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override { fake_firmware::reset(); }
    static EFI_BOOT_SERVICES *bs() { return system_table->BootServices; }
};

// reset() gives the EFI stub a system table with a valid header and every
// service slot filled.
TEST_F(FakeFirmwareTest, ResetInstallsCompleteTables)
{
    ASSERT_EQ(system_table, &fake_firmware::tables());
    EXPECT_EQ(system_table->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
    EXPECT_EQ(system_table->Hdr.HeaderSize, sizeof(EFI_SYSTEM_TABLE));
    const auto *slots = reinterpret_cast<void *const *>(&bs()->RaiseTPL);
    for (int i = 0; i < 44; ++i)
        EXPECT_NE(slots[i], nullptr) << "boot-services slot " << i;
    const auto *rt_slots = reinterpret_cast<void *const *>(&system_table->RuntimeServices->GetTime);
    for (int i = 0; i < 14; ++i)
        EXPECT_NE(rt_slots[i], nullptr) << "runtime-services slot " << i;
}

// A service the fake does not implement fails the test and returns
// EFI_UNSUPPORTED; arming a failure for an unknown name fails too.
TEST_F(FakeFirmwareTest, UnimplementedServiceFailsLoudly)
{
    EFI_STATUS status = EFI_SUCCESS;
    EXPECT_NONFATAL_FAILURE(status = bs()->Stall(10), "does not implement Stall");
    EXPECT_EQ(status, EFI_UNSUPPORTED);
    EXPECT_EQ(fake_firmware::call_count("Stall"), 1u);
    EXPECT_NONFATAL_FAILURE(fake_firmware::fail_call("AllocatePoool", 1, EFI_LOAD_ERROR),
                            "no service");
}

// Pool blocks are tracked until freed; freeing an unknown address fails the
// test; reset() forgets the blocks.
TEST_F(FakeFirmwareTest, PoolBlocksAreTracked)
{
    void *a = nullptr;
    void *b = nullptr;
    ASSERT_EQ(bs()->AllocatePool(EfiLoaderData, 16, &a), EFI_SUCCESS);
    ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, 3, &b), EFI_SUCCESS);
    ASSERT_EQ(fake_firmware::live_pools().size(), 2u);
    EXPECT_EQ(fake_firmware::live_pools()[1].size, 3u);
    EXPECT_EQ(fake_firmware::live_pools()[1].type, EfiBootServicesData);

    EXPECT_EQ(bs()->FreePool(a), EFI_SUCCESS);
    ASSERT_EQ(fake_firmware::live_pools().size(), 1u);
    EXPECT_EQ(fake_firmware::live_pools()[0].address, b);

    EFI_STATUS status = EFI_SUCCESS;
    EXPECT_NONFATAL_FAILURE(status = bs()->FreePool(a), "not an allocated pool block");
    EXPECT_EQ(status, EFI_INVALID_PARAMETER);

    fake_firmware::reset();
    EXPECT_TRUE(fake_firmware::live_pools().empty());
}

// The armed call, and only that one, fails with the chosen status and has no
// effect; the calls around it work.
TEST_F(FakeFirmwareTest, NthCallFailsWithChosenStatus)
{
    fake_firmware::fail_call("AllocatePool", 2, EFI_OUT_OF_RESOURCES);
    fake_firmware::fail_call("OutputString", 1, EFI_LOAD_ERROR);
    void *p = nullptr;
    EXPECT_EQ(bs()->AllocatePool(EfiLoaderData, 8, &p), EFI_SUCCESS);
    void *q = &p;
    EXPECT_EQ(bs()->AllocatePool(EfiLoaderData, 8, &q), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(q, &p);
    EXPECT_EQ(bs()->AllocatePool(EfiLoaderData, 8, &q), EFI_SUCCESS);
    EXPECT_EQ(fake_firmware::live_pools().size(), 2u);
    EXPECT_EQ(fake_firmware::call_count("AllocatePool"), 3u);

    char16_t first[] = u"lost";
    char16_t second[] = u"kept";
    EXPECT_EQ(system_table->ConOut->OutputString(system_table->ConOut, first), EFI_LOAD_ERROR);
    EXPECT_EQ(system_table->ConOut->OutputString(system_table->ConOut, second), EFI_SUCCESS);
    EXPECT_EQ(fake_firmware::console_chunks(), std::vector<std::u16string>{u"kept"});
}

// The console text as UTF-8: every CR dropped, surrogate pairs joined, a
// unit of a broken pair shown as '?'.
TEST_F(FakeFirmwareTest, ConsoleTextAsUtf8DropsCrAndJoinsPairs)
{
    struct Case {
        const char *name;
        std::vector<std::u16string> chunks;
        std::string expected;
    };
    const Case cases[] = {
        {"CR LF across chunks", {u"one\r", u"\ntwo\r\n"}, "one\ntwo\n"},
        {"a lone CR", {u"a\rb"}, "ab"},
        {"two- and three-byte forms", {u"\u00e9\u20ac"}, "\xc3\xa9\xe2\x82\xac"},
        {"a surrogate pair", {u"\U0001F600"}, "\xf0\x9f\x98\x80"},
        {"a pair split over two chunks", {u"\xd83d", u"\xde00"}, "\xf0\x9f\x98\x80"},
        {"a lone high and a lone low surrogate", {u"\xd83dx\xde00"}, "?x?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_firmware::reset();
        for (std::u16string chunk : c.chunks)
            ASSERT_EQ(system_table->ConOut->OutputString(system_table->ConOut, chunk.data()),
                      EFI_SUCCESS);
        EXPECT_EQ(fake_firmware::console_text_utf8(), c.expected);
    }
}

// The sweep runs once without a fault, then fails each call of that run
// once, counting from the end of the set-up, whose own calls are not
// failed; a spared service's calls are not failed, and a run that makes
// more calls under a fault does not widen the sweep.
TEST_F(FakeFirmwareTest, FaultSweepFailsEachCallOfTheRunOnce)
{
    struct Seen {
        std::string fault;
        EFI_STATUS first, second;
    };
    std::vector<Seen> seen;
    fake_firmware::FaultSweep sweep;
    sweep.set_up = [] {
        fake_firmware::reset();
        void *own;
        ASSERT_EQ(bs()->AllocatePool(EfiLoaderData, 4, &own), EFI_SUCCESS);
    };
    sweep.failures = fake_firmware::every_call_fails_with(EFI_DEVICE_ERROR, {"OutputString"});
    sweep.run = [&](const fake_firmware::Fault *fault) {
        void *a, *b;
        char16_t text[] = u"x";
        const EFI_STATUS first = bs()->AllocatePool(EfiLoaderData, 8, &a);
        const EFI_STATUS second = bs()->AllocatePool(EfiLoaderData, 8, &b);
        system_table->ConOut->OutputString(system_table->ConOut, text);
        // A retry that only a failing run makes is not swept.
        if (first != EFI_SUCCESS)
            ASSERT_EQ(bs()->AllocatePool(EfiLoaderData, 8, &a), EFI_SUCCESS);
        bs()->FreePool(a);
        std::string name = "none";
        if (fault != nullptr)
            name = fault->service + " " + std::to_string(fault->nth) + " " +
                   std::to_string(fault->status);
        seen.push_back(Seen{name, first, second});
    };
    const std::vector<fake_firmware::ServiceCalls> made = fake_firmware::sweep_faults(sweep);

    const std::string kFails = " " + std::to_string(EFI_DEVICE_ERROR);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].fault, "none");
    EXPECT_EQ(seen[1].fault, "AllocatePool 1" + kFails);
    EXPECT_EQ(seen[1].first, EFI_DEVICE_ERROR);
    EXPECT_EQ(seen[1].second, EFI_SUCCESS);
    EXPECT_EQ(seen[2].fault, "AllocatePool 2" + kFails);
    EXPECT_EQ(seen[2].first, EFI_SUCCESS);
    EXPECT_EQ(seen[2].second, EFI_DEVICE_ERROR);
    EXPECT_EQ(seen[3].fault, "FreePool 1" + kFails);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].service + " " + std::to_string(made[0].count), "AllocatePool 2");
    EXPECT_EQ(made[1].service + " " + std::to_string(made[1].count), "FreePool 1");
    EXPECT_EQ(made[2].service + " " + std::to_string(made[2].count), "OutputString 1");
}

} // namespace
