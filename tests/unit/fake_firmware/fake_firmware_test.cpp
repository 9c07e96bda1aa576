// The fake firmware itself: its tables, its pool bookkeeping and its
// failure injection, on which the EFI stub's tests rely.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "efi/entry/system_table.h"
#include "tests/unit/fake_firmware/fake_firmware.h"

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

} // namespace
