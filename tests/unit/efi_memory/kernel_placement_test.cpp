// Placement of the kernel region: 2 MiB-aligned base, 32 MiB kept from
// base + 0x3000 (more for a kernel and bss that reach past it), the rest of
// the block (kept size + 2 MiB) given back.
#include <gtest/gtest.h>

#include "efi/console/log_printf.h"
#include "efi/memory/kernel_placement.h"
#include "tests/unit/efi_fakes/boot_firmware.h"
#include "tests/unit/efi_fakes/fake_image.h"

namespace {

using fake_firmware::console_text_utf8;

using fake_firmware::Region;

constexpr UINT64 kB = 0x40000000; // a 2 MiB boundary

class KernelPlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_stub_and_boot_services();
    }
};

// Blocks up to 0x3000 past a 2 MiB boundary keep it as the base, later ones
// take the next: base, message, head and tail released, what stays held.
TEST_F(KernelPlacementTest, BaseRoundsByTheBlockOffsetFromA2MiBBoundary)
{
    struct Case {
        uint32_t offset;
        uint32_t kernel_base;
        bool message;
        uint32_t head_pages;
        uint32_t tail_pages;
    } cases[] = {
        {0, kB, false, 3, 509},
        {0x1000, kB, false, 2, 510},
        {0x3000, kB, false, 0, 512},
        {0x4000, kB + 0x200000, true, 511, 1},
        {0x100000, kB + 0x200000, true, 259, 253},
        {0x1ff000, kB + 0x200000, true, 4, 508},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        SetUp();
        log_threshold = 10;
        const UINT64 a = kB + c.offset;
        fake_firmware::set_memory_map({Region{EfiConventionalMemory, a, 0x4000, 0x8}});

        uint32_t image_addr = 0, reserve_addr = 0, reserve_size = 0;
        ASSERT_EQ(reserve_kernel_region(&image_addr, &reserve_addr, &reserve_size), EFI_SUCCESS);
        EXPECT_EQ(image_addr, c.kernel_base + 0x8000);
        EXPECT_EQ(reserve_addr, c.kernel_base + 0x3000);
        EXPECT_EQ(reserve_size, 0x2000000u);
        EXPECT_EQ(fake_firmware::call_count("FreePages"), c.head_pages != 0 ? 2u : 1u);

        const auto pages = fake_firmware::live_pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].start, reserve_addr);
        EXPECT_EQ(pages[0].pages, 0x2000u);
        // Head and tail went back: the block's remaining pages around it.
        EXPECT_EQ(pages[0].start - a, c.head_pages * 4096ull);
        EXPECT_EQ(a + 0x2200000 - (pages[0].start + 0x2000000), c.tail_pages * 4096ull);

        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "EFI stub: Free memory starts at 0x%llx, setting kernel_base to 0x%x\n",
                      static_cast<unsigned long long>(a), c.kernel_base);
        const std::string text = console_text_utf8();
        EXPECT_EQ(text.find(expected) != std::string::npos, c.message) << text;
        std::snprintf(expected, sizeof expected,
                      "EFI stub: DEBUG: image addr == 0x%x, reserve_addr == 0x%x\n", image_addr,
                      reserve_addr);
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

// The debug line is hidden at the default threshold.
TEST_F(KernelPlacementTest, DebugLineHiddenByDefault)
{
    fake_firmware::set_memory_map({Region{EfiConventionalMemory, kB, 0x4000, 0x8}});
    uint32_t image_addr, reserve_addr, reserve_size;
    ASSERT_EQ(reserve_kernel_region(&image_addr, &reserve_addr, &reserve_size), EFI_SUCCESS);
    EXPECT_EQ(console_text_utf8(), "");
}

// No region of 34 MiB: the message, EFI_NOT_FOUND, outputs untouched, and
// nothing allocated.
TEST_F(KernelPlacementTest, NoRegionLeavesNothing)
{
    fake_firmware::set_memory_map({Region{EfiConventionalMemory, kB, 0x21ff, 0x8}});
    uint32_t image_addr = 1, reserve_addr = 2, reserve_size = 3;
    EXPECT_EQ(reserve_kernel_region(&image_addr, &reserve_addr, &reserve_size), EFI_NOT_FOUND);
    EXPECT_EQ(console_text_utf8(), "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\n");
    EXPECT_EQ(image_addr, 1u);
    EXPECT_EQ(reserve_addr, 2u);
    EXPECT_EQ(reserve_size, 3u);
    EXPECT_TRUE(fake_firmware::live_pages().empty());
    EXPECT_TRUE(fake_firmware::live_pools().empty());
}

std::string no_region_message(uint64_t footprint, uint32_t kept_size)
{
    if (kept_size == 0x2000000)
        return "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\n";
    char text[160];
    std::snprintf(text, sizeof text,
                  "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel and its bss "
                  "(0x%llx bytes).\n",
                  static_cast<unsigned long long>(footprint));
    return text;
}

// A kernel and bss that reach past the 32 MiB region from the destination
// get a region that holds them, in whole pages, from the same base; the
// block searched for is that size + 2 MiB: a region of exactly that size
// is used whole, one a page shorter is refused with nothing held.
TEST_F(KernelPlacementTest, KernelAndBssPastThirtyTwoMiBKeepALargerRegion)
{
    struct Case {
        const char *what;
        uint64_t footprint;
        UINT64 block_start;
        uint32_t kept_size;
        uint32_t kernel_base;
    } cases[] = {
        {"largest that 32 MiB hold", kLargestFittingFootprint, kB, 0x2000000, kB},
        {"one byte more", kLargestFittingFootprint + 1, kB, 0x2001000, kB},
        {"34 MiB kernel, 1 MiB bss", 0x2300000, kB, 0x2305000, kB},
        {"34 MiB kernel, 1 MiB bss, block 0x3000 in", 0x2300000, kB + 0x3000, 0x2305000, kB},
        {"34 MiB kernel, 1 MiB bss, base rounded up", 0x2300000, kB + 0x4000, 0x2305000,
         kB + 0x200000},
        {"block ending a page below 4 GiB", 0xffdfa000, 0, 0xffdff000, 0},
    };
    for (const Case &c : cases) {
        const uint64_t block = c.kept_size + 0x200000ull;
        for (const bool page_short : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (page_short ? ", a page short" : ""));
            SetUp();
            fake_kernel_footprint = c.footprint;
            const UINT64 pages = block / 4096 - (page_short ? 1 : 0);
            fake_firmware::set_memory_map({Region{EfiConventionalMemory, c.block_start, pages, 0x8}});

            uint32_t image_addr = 1, reserve_addr = 2, reserve_size = 3;
            const EFI_STATUS status = reserve_kernel_region(&image_addr, &reserve_addr, &reserve_size);
            if (page_short) {
                EXPECT_EQ(status, EFI_NOT_FOUND);
                EXPECT_EQ(console_text_utf8(), no_region_message(c.footprint, c.kept_size));
                EXPECT_EQ(image_addr, 1u);
                EXPECT_EQ(reserve_addr, 2u);
                EXPECT_EQ(reserve_size, 3u);
                EXPECT_TRUE(fake_firmware::live_pages().empty());
                EXPECT_TRUE(fake_firmware::live_pools().empty());
                continue;
            }
            ASSERT_EQ(status, EFI_SUCCESS);
            EXPECT_EQ(image_addr, c.kernel_base + 0x8000);
            EXPECT_EQ(reserve_addr, c.kernel_base + 0x3000);
            EXPECT_EQ(reserve_size, c.kept_size);
            EXPECT_GE(reserve_addr + static_cast<uint64_t>(reserve_size),
                      image_addr + c.footprint);
            const auto live = fake_firmware::live_pages();
            ASSERT_EQ(live.size(), 1u);
            EXPECT_EQ(live[0].start, reserve_addr);
            EXPECT_EQ(live[0].pages, c.kept_size / 4096u);
        }
    }
}

// A kernel and bss for which no 32-bit block can be expressed are refused
// before any allocation.
TEST_F(KernelPlacementTest, FootprintPastThirtyTwoBitsIsRefused)
{
    for (const uint64_t footprint : {uint64_t{0xffdfb000}, uint64_t{0x1fffffffe}}) {
        SCOPED_TRACE(footprint);
        SetUp();
        fake_kernel_footprint = footprint;
        fake_firmware::set_memory_map({Region{EfiConventionalMemory, 0, 0xfffff, 0x8}});
        uint32_t image_addr = 1, reserve_addr = 2, reserve_size = 3;
        EXPECT_EQ(reserve_kernel_region(&image_addr, &reserve_addr, &reserve_size),
                  EFI_OUT_OF_RESOURCES);
        EXPECT_EQ(console_text_utf8(), no_region_message(footprint, 0));
        EXPECT_EQ(fake_firmware::call_count("AllocatePages"), 0u);
        EXPECT_EQ(image_addr, 1u);
        EXPECT_EQ(reserve_addr, 2u);
        EXPECT_EQ(reserve_size, 3u);
        EXPECT_TRUE(fake_firmware::live_pools().empty());
    }
}

} // namespace
