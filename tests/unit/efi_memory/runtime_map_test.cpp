// Virtual addresses for runtime regions, and the runtime map of copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "efi/cmdline/boot_options.h"
#include "efi/memory/runtime_globals.h"
#include "efi/memory/runtime_map.h"
#include "tests/unit/efi_fakes/boot_firmware.h"

namespace {

constexpr UINTN kDesc = 48;
constexpr UINT64 kRt = EFI_MEMORY_RUNTIME | 0x8;
constexpr UINT64 kMiB = 0x100000;

// A memory map in the firmware's layout: descriptors kDesc bytes apart,
// each followed by 8 bytes that must travel with it.
struct Map {
    std::vector<uint8_t> bytes;

    void add(UINT32 type, UINT64 start, UINT64 pages, UINT64 attribute)
    {
        const size_t at = bytes.size();
        bytes.resize(at + kDesc, static_cast<uint8_t>(0xc0 + at / kDesc));
        EFI_MEMORY_DESCRIPTOR d{type, start, 0x1234, pages, attribute};
        std::memcpy(&bytes[at], &d, sizeof d);
    }
    EFI_MEMORY_DESCRIPTOR *data() { return reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(bytes.data()); }
    EFI_MEMORY_DESCRIPTOR &at(size_t i)
    {
        return *reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(&bytes[i * kDesc]);
    }
};

// Three runtime regions: 4 MiB on a 2 MiB boundary, 5 pages 12 KiB past a
// 64 KiB boundary, then 1 MiB on a 2 MiB boundary, with a boot-services
// region in between that is neither changed nor copied.
Map three_runtime_regions()
{
    Map map;
    map.add(EfiRuntimeServicesCode, 0x40000000, 1024, kRt);
    map.add(EfiBootServicesData, 0x40400000, 16, 0x8);
    map.add(EfiRuntimeServicesData, 0x41013000, 5, kRt);
    map.add(EfiRuntimeServicesData, 0x40600000, 256, kRt);
    return map;
}

class RuntimeMapTest : public ::testing::Test {
protected:
    void SetUp() override { reset_stub_globals(); }

    std::vector<uint8_t> runtime = std::vector<uint8_t>(16 * kDesc, 0xee);
    EFI_MEMORY_DESCRIPTOR *runtime_map()
    {
        return reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(runtime.data());
    }
};

// From a 512 MiB base: 512 MiB, 516 MiB + 12 KiB, 516 MiB + 64 KiB; each
// runtime descriptor copied whole, in map order; every pass starts again
// from the base.
TEST_F(RuntimeMapTest, AssignsAddressesUpFromTheBaseInMapOrder)
{
    ASSERT_EQ(runtime_virt_base, 0x20000000u);
    const UINT64 expected[] = {512 * kMiB, 516 * kMiB + 0x3000, 516 * kMiB + 0x10000};
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        Map map = three_runtime_regions();
        uint32_t count = 99;
        EXPECT_TRUE(build_runtime_map(map.data(), map.bytes.size(), kDesc, runtime_map(),
                                      runtime.size(), &count));
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(map.at(0).VirtualStart, expected[0]);
        EXPECT_EQ(map.at(1).VirtualStart, 0x1234u) << "not a runtime region";
        EXPECT_EQ(map.at(2).VirtualStart, expected[1]);
        EXPECT_EQ(map.at(3).VirtualStart, expected[2]);
        const size_t copied[] = {0, 2, 3};
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ(std::memcmp(&runtime[i * kDesc], &map.bytes[copied[i] * kDesc], kDesc), 0) << i;
        EXPECT_EQ(runtime[3 * kDesc], 0xee) << "nothing beyond the copies";
    }
    EXPECT_EQ(runtime_virt_base, 0x20000000u);
}

// A region that begins on a 2 MiB boundary and spans at least 2 MiB also
// begins on one in virtual space; every other region only keeps its offset
// in its 64 KiB block. Each case leads with 5 pages 12 KiB past a 64 KiB
// boundary, which leaves the base off every 2 MiB boundary:
//   0x41013000: paddr 0x41010000, span 5 * 0x1000 + 0x3000 = 0x8000;
//   base 0x20000000 is already 64 KiB aligned, so it gets 0x20003000 and
//   the base moves to 0x20008000.
TEST_F(RuntimeMapTest, RegionOnA2MiBBoundaryStaysOnOne)
{
    struct Region {
        UINT64 start, pages, virtual_start;
    };
    constexpr Region kLead = {0x41013000, 5, 0x20003000};
    struct Case {
        const char *what;
        std::vector<Region> regions;
    } cases[] = {
        // 4 MiB at 0x40000000: base 0x20008000 up to 2 MiB = 0x20200000.
        {"4 MiB on a 2 MiB boundary", {kLead, {0x40000000, 1024, 0x20200000}}},
        // Span 512 * 0x1000 = 0x200000, not below 2 MiB: base 0x20008000 up
        // to 0x20200000, then moves to 0x20400000 (64 KiB aligned already),
        // which the next page gets.
        {"exactly 2 MiB on a 2 MiB boundary",
         {kLead, {0x40200000, 512, 0x20200000}, {0x41100000, 1, 0x20400000}}},
        // Span 511 * 0x1000 = 0x1ff000, below 2 MiB: base 0x20008000 only up
        // to 64 KiB = 0x20010000.
        {"4 KiB short of 2 MiB on a 2 MiB boundary", {kLead, {0x40600000, 511, 0x20010000}}},
        // Span 4 MiB + 0x3000, but the start is 12 KiB past the boundary
        // (only its 64 KiB block is 2 MiB aligned): base 0x20008000 up to
        // 0x20010000, plus the 0x3000 offset.
        {"4 MiB 12 KiB past a 2 MiB boundary", {kLead, {0x40203000, 1024, 0x20013000}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Map map;
        for (const Region &r : c.regions)
            map.add(EfiRuntimeServicesData, r.start, r.pages, kRt);
        uint32_t count = 0;
        EXPECT_TRUE(build_runtime_map(map.data(), map.bytes.size(), kDesc, runtime_map(),
                                      runtime.size(), &count));
        ASSERT_EQ(count, c.regions.size());
        for (size_t i = 0; i < c.regions.size(); i++) {
            EXPECT_EQ(map.at(i).VirtualStart, c.regions[i].virtual_start) << i;
            EFI_MEMORY_DESCRIPTOR copy;
            std::memcpy(&copy, &runtime[i * kDesc], sizeof copy);
            EXPECT_EQ(copy.VirtualStart, c.regions[i].virtual_start) << i;
        }
    }
}

// no_virtual_map keeps physical addresses and copies nothing;
// flat_runtime_mapping keeps them but copies.
TEST_F(RuntimeMapTest, NoVirtualMapAndFlatMappingKeepPhysicalAddresses)
{
    struct Case {
        uint8_t no_vamap, flat;
        uint32_t count;
    } cases[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.no_vamap) << int(c.flat));
        no_virtual_map = c.no_vamap;
        flat_runtime_mapping = c.flat;
        Map map = three_runtime_regions();
        uint32_t count = 99;
        EXPECT_TRUE(build_runtime_map(map.data(), map.bytes.size(), kDesc, runtime_map(),
                                      runtime.size(), &count));
        EXPECT_EQ(count, c.count);
        for (size_t i : {0, 2, 3})
            EXPECT_EQ(map.at(i).VirtualStart, map.at(i).PhysicalStart);
        EXPECT_EQ(map.at(1).VirtualStart, 0x1234u);
        if (c.count == 3) {
            EXPECT_EQ(runtime_map()[0].VirtualStart, 0x40000000u);
        }
    }
}

// Copies that would not fit the runtime map are not made: the bytes after
// it stay as they were and the caller learns that the map is incomplete.
TEST_F(RuntimeMapTest, NeverWritesPastTheRuntimeMap)
{
    Map map = three_runtime_regions();
    uint32_t count = 0;
    const UINTN capacity = 2 * kDesc + kDesc / 2;
    EXPECT_FALSE(build_runtime_map(map.data(), map.bytes.size(), kDesc, runtime_map(), capacity,
                                   &count));
    EXPECT_EQ(count, 2u);
    for (size_t i = 2 * kDesc; i < runtime.size(); i++)
        ASSERT_EQ(runtime[i], 0xee) << i;
}

} // namespace
