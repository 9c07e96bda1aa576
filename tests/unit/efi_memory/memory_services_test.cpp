// Memory-map, page and configuration-table services on the fake firmware.
#include <gtest/gtest.h>

#include "efi/entry/system_table.h"
#include "efi/memory/memory_services.h"
#include "tests/unit/efi_fakes/boot_firmware.h"
#include "tests/unit/fake_firmware/fake_boot_services.h"
#include "uefi/memory_attributes.h"

namespace {

using fake_firmware::Region;

constexpr UINT64 kWB = 0x8;

std::vector<Region> conventional_regions(unsigned count)
{
    std::vector<Region> regions;
    for (unsigned i = 0; i < count; i++)
        regions.push_back(Region{EfiConventionalMemory, 0x10000000ull + i * 0x100000ull, 16, kWB});
    return regions;
}

class MemoryServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_stub_and_boot_services();
    }

    EFI_MEMORY_DESCRIPTOR *map = nullptr;
    UINTN map_size = 0, desc_size = 0, map_key = 0, buff_size = 0;
    UINT32 desc_ver = 0;
    memmap_refs refs{&map, &map_size, &desc_size, &desc_ver, &map_key, &buff_size};
};

// The buffer grows by the firmware's own figures until at least 8 spare
// descriptors follow the map.
TEST_F(MemoryServicesTest, BufferGrowsUntilEightSpareDescriptors)
{
    struct Case {
        UINTN desc_size;
        unsigned descriptors;
        unsigned grow_before_second_call; // descriptors added on the 2nd read
        UINTN final_buffer;
        unsigned pool_calls;
    } cases[] = {
        {40, 24, 0, 1280, 1},               // 960 bytes, 8 spare: taken at once
        {40, 30, 0, 1200 + 320, 2},         // 1200 bytes, 2 spare, then exactly 8
        {48, 63, 0, 3024 + 384, 2},         // too small: the size it needs + 8 x 48
        {48, 20, 0, 960 + 384, 2},          // 1280 - 960 holds only 6 of 48 bytes
        {48, 63, 2, 3024 + 96 + 384, 3},    // the map grew while the buffer was made
        {4096, 4, 0, 16384 + 32768, 2},     // the largest descriptor size taken
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.desc_size << " x " << c.descriptors);
        SetUp();
        fake_firmware::set_descriptor_size(c.desc_size);
        fake_firmware::set_memory_map(conventional_regions(c.descriptors));
        fake_firmware::on_get_memory_map([&c](unsigned call) {
            if (call == 2)
                for (unsigned i = 0; i < c.grow_before_second_call; i++)
                    fake_firmware::add_region(
                        Region{EfiConventionalMemory, 0x80000000ull + i * 0x100000ull, 1, kWB});
        });

        ASSERT_EQ(read_memory_map(refs), EFI_SUCCESS);
        EXPECT_EQ(buff_size, c.final_buffer);
        EXPECT_EQ(map_size, (c.descriptors + c.grow_before_second_call) * c.desc_size);
        EXPECT_EQ(desc_size, c.desc_size);
        EXPECT_EQ(desc_ver, 1u);
        EXPECT_EQ(map_key, fake_firmware::current_map_key());
        EXPECT_EQ(fake_firmware::call_count("AllocatePool"), c.pool_calls);
        const auto pools = fake_firmware::live_pools();
        ASSERT_EQ(pools.size(), 1u);
        EXPECT_EQ(pools[0].address, map);
        EXPECT_EQ(pools[0].size, c.final_buffer);
        EXPECT_EQ(pools[0].type, EfiLoaderData);
        EXPECT_EQ(map[0].PhysicalStart, 0x10000000u);
    }
}

// A map whose descriptors are smaller than the record (0 included) is an
// error, not a division by zero or a walk past the fields; a failed
// GetMemoryMap is returned as is; none of them keeps a buffer.
TEST_F(MemoryServicesTest, UnusableMapsHoldNothing)
{
    for (const UINTN size : {UINTN{0}, UINTN{24}}) {
        SCOPED_TRACE(size);
        SetUp();
        fake_firmware::set_memory_map(conventional_regions(4));
        fake_firmware::set_descriptor_size(size);
        EXPECT_EQ(read_memory_map(refs), EFI_UNSUPPORTED);
        EXPECT_EQ(fake_firmware::call_count("GetMemoryMap"), 1u);
        EXPECT_TRUE(fake_firmware::live_pools().empty());
    }

    SetUp();
    fake_firmware::set_memory_map(conventional_regions(4));
    fake_firmware::fail_call("GetMemoryMap", 1, EFI_INVALID_PARAMETER);
    EXPECT_EQ(read_memory_map(refs), EFI_INVALID_PARAMETER);
    EXPECT_TRUE(fake_firmware::live_pools().empty());

    SetUp();
    fake_firmware::fail_call("AllocatePool", 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(read_memory_map(refs), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(fake_firmware::call_count("GetMemoryMap"), 0u);
}

// A descriptor size larger than a page cannot be right: it is refused at
// the first GetMemoryMap, before the buffer grows by 8 of it (a sum that
// wraps from 0x20000000 up, so that the growth would repeat for ever; the
// fake's second AllocatePool fails to end such a loop).
TEST_F(MemoryServicesTest, DescriptorSizeBeyondAPageIsRefused)
{
    struct Case {
        UINTN desc_size;
        unsigned descriptors;
    } cases[] = {
        {0x1001, 4},     // too small a buffer, a sum that still fits
        {0x20000000, 1}, // the needed size + 8 descriptors wraps to the needed size
        {0x20000000, 0}, // an empty map: 8 spare descriptors wrap to 0 bytes
        {0xffffffff, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.desc_size << " x " << c.descriptors);
        SetUp();
        fake_firmware::set_memory_map(conventional_regions(c.descriptors));
        fake_firmware::set_descriptor_size(c.desc_size);
        fake_firmware::fail_call("AllocatePool", 2, EFI_OUT_OF_RESOURCES);
        EXPECT_EQ(read_memory_map(refs), EFI_UNSUPPORTED);
        EXPECT_EQ(fake_firmware::call_count("GetMemoryMap"), 1u);
        EXPECT_TRUE(fake_firmware::live_pools().empty());
    }
}

// alloc_pages_below asks for whole pages that end at or below max.
TEST_F(MemoryServicesTest, AllocPagesBelowEndsAtOrBelowTheLimit)
{
    struct Case {
        uint32_t size;
        uint32_t max;
        UINT64 expected_start;
        UINT64 expected_pages;
    } cases[] = {
        {0x200000, 0xffffffff, 0x30000000 - 0x200000, 512}, // top of the highest region
        {1, 0x10100000, 0x100ff000, 1},                      // a page-multiple max is exclusive
        {4097, 0x10100fff, 0x100ff000, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        SetUp();
        fake_firmware::set_memory_map({Region{EfiConventionalMemory, 0x10000000, 0x10000, kWB},
                                       Region{EfiConventionalMemory, 0x20000000, 0x10000, kWB}});
        uint32_t addr = 0;
        ASSERT_EQ(alloc_pages_below(c.size, &addr, c.max), EFI_SUCCESS);
        EXPECT_EQ(addr, c.expected_start);
        const auto pages = fake_firmware::live_pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].start, c.expected_start);
        EXPECT_EQ(pages[0].pages, c.expected_pages);
        EXPECT_EQ(pages[0].type, EfiLoaderData);
    }

    SetUp();
    uint32_t addr = 0x1234;
    EXPECT_EQ(alloc_pages_below(0x1000, &addr, 0xffffffff), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(addr, 0x1234u);
}

// A size in the last page below 4 GiB still asks for all its pages: the
// count must not wrap to a tiny block that a load would then overrun.
TEST_F(MemoryServicesTest, SizeNearFourGiBDoesNotWrapThePageCount)
{
    fake_firmware::set_memory_map({Region{EfiConventionalMemory, 0x10000000, 0x10000, kWB}});
    uint32_t addr = 0x1234;
    EXPECT_NE(alloc_pages_below(0xfffff001, &addr, 0xffffffff), EFI_SUCCESS);
    EXPECT_EQ(addr, 0x1234u);
    EXPECT_TRUE(fake_firmware::live_pages().empty());
}

// free_pages_of releases the pages an allocation of that size took; size 0
// makes no firmware call.
TEST_F(MemoryServicesTest, FreesThePagesOfASize)
{
    struct Case {
        uint32_t size;
        UINT64 pages_left;
        unsigned free_calls;
    } cases[] = {{0, 3, 0}, {1, 2, 1}, {4097, 1, 1}, {3 * 4096, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        SetUp();
        fake_firmware::set_memory_map({Region{EfiConventionalMemory, 0x10000000, 0x100, kWB}});
        uint32_t addr = 0;
        ASSERT_EQ(alloc_pages_below(3 * 4096, &addr, 0x10003000), EFI_SUCCESS);
        ASSERT_EQ(addr, 0x10000000u);
        free_pages_of(c.size, addr);
        EXPECT_EQ(fake_firmware::call_count("FreePages"), c.free_calls);
        EXPECT_EQ(fake_firmware::live_page_count(), c.pages_left);
    }
}

// allocate_lowest_above takes the first fitting free region in map order,
// from its start (or min) rounded up to the alignment, wholly below 4 GiB.
TEST_F(MemoryServicesTest, FirstFittingRegionInMapOrder)
{
    constexpr UINT64 kHotPlug = EFI_MEMORY_HOT_PLUGGABLE | kWB;
    struct Case {
        const char *what;
        std::vector<Region> map;
        uint32_t size, align, min;
        unsigned refused_allocation; // AllocatePages call that fails, 0 none
        EFI_STATUS status;
        uint32_t addr;
    } cases[] = {
        {"map order, not address order",
         {{EfiConventionalMemory, 0x30000000, 0x1000, kWB}, {EfiConventionalMemory, 0x10000000, 0x1000, kWB}},
         0x400000, 0x1000, 0, 0, EFI_SUCCESS, 0x30000000},
        {"other types and small regions are passed over",
         {{EfiBootServicesData, 0x10000000, 0x1000, kWB}, {EfiConventionalMemory, 0x18000000, 0x3ff, kWB},
          {EfiConventionalMemory, 0x20000000, 0x400, kWB}},
         0x400000, 0x1000, 0, 0, EFI_SUCCESS, 0x20000000},
        {"exact size but misaligned start",
         {{EfiConventionalMemory, 0x10001000, 0x200, kWB}, {EfiConventionalMemory, 0x20000000, 0x200, kWB}},
         0x200000, 0x200000, 0, 0, EFI_SUCCESS, 0x20000000},
        {"hot-pluggable memory is passed over",
         {{EfiConventionalMemory, 0x10000000, 0x1000, kHotPlug}, {EfiConventionalMemory, 0x20000000, 0x1000, kWB}},
         0x400000, 0x1000, 0, 0, EFI_SUCCESS, 0x20000000},
        {"a region holding min is used from min rounded up",
         {{EfiConventionalMemory, 0x10000000, 0x4000, kWB}},
         0x400000, 0x1000, 0x10123456, 0, EFI_SUCCESS, 0x10124000},
        {"a refused allocation moves on to the next region",
         {{EfiConventionalMemory, 0x10000000, 0x1000, kWB}, {EfiConventionalMemory, 0x20000000, 0x1000, kWB}},
         0x400000, 0x1000, 0, 1, EFI_SUCCESS, 0x20000000},
        {"memory at or above 4 GiB is passed over",
         {{EfiConventionalMemory, 0x100000000ull, 0x10000, kWB}, {EfiConventionalMemory, 0xffe00000, 0x10000, kWB},
          {EfiConventionalMemory, 0x10000000, 0x1000, kWB}},
         0x400000, 0x1000, 0, 0, EFI_SUCCESS, 0x10000000},
        {"a block that ends exactly at 4 GiB fits",
         {{EfiConventionalMemory, 0xffc00000, 0x10000, kWB}},
         0x400000, 0x1000, 0, 0, EFI_SUCCESS, 0xffc00000},
        {"nothing fits",
         {{EfiConventionalMemory, 0x10000000, 0x3ff, kWB}},
         0x400000, 0x1000, 0, 0, EFI_NOT_FOUND, 0xdead},
    };
    for (const UINTN desc_size : {UINTN{40}, UINTN{48}, UINTN{64}}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", descriptors of " << desc_size);
            SetUp();
            fake_firmware::set_descriptor_size(desc_size);
            fake_firmware::set_memory_map(c.map);
            if (c.refused_allocation != 0)
                fake_firmware::fail_call("AllocatePages", c.refused_allocation, EFI_NOT_FOUND);
            uint32_t addr = 0xdead;
            EXPECT_EQ(allocate_lowest_above(c.size, c.align, &addr, c.min), c.status);
            EXPECT_EQ(addr, c.addr);
            EXPECT_TRUE(fake_firmware::live_pools().empty()) << "the map buffer is released";
            const auto pages = fake_firmware::live_pages();
            if (c.status == EFI_SUCCESS) {
                ASSERT_EQ(pages.size(), 1u);
                EXPECT_EQ(pages[0].start, c.addr);
                EXPECT_EQ(pages[0].pages, c.size / 4096);
            } else {
                EXPECT_TRUE(pages.empty());
            }
        }
    }
}

// find_config_table returns the first table with the GUID, null for none.
TEST_F(MemoryServicesTest, FindsTheFirstTableOfAGuid)
{
    const EFI_GUID a = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const EFI_GUID b = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}};
    EXPECT_EQ(find_config_table(a), nullptr);

    int first, second, other;
    EFI_CONFIGURATION_TABLE entries[] = {{b, &other}, {a, &first}, {a, &second}};
    system_table->ConfigurationTable = entries;
    system_table->NumberOfTableEntries = 3;
    EXPECT_EQ(find_config_table(a), &first);
    EXPECT_EQ(find_config_table(b), &other);
    system_table->NumberOfTableEntries = 0;
    EXPECT_EQ(find_config_table(a), nullptr);
}

} // namespace
