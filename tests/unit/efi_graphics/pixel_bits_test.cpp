// Bit counts of pixel layouts.
#include <gtest/gtest.h>

#include "efi/graphics/mode_info.h"

namespace {

// mask_to_pos_size gives the lowest set bit and the span up to the highest.
TEST(PixelBitsTest, MaskGivesItsLowestBitAndSpan)
{
    struct Case {
        uint32_t mask;
        uint8_t pos;
        uint8_t size;
    };
    const Case cases[] = {
        {0, 0, 0},          {0x1, 0, 1},          {0x001f, 0, 5},   {0x07e0, 5, 6},
        {0xf800, 11, 5},    {0x00ff0000, 16, 8},  {0xff000000, 24, 8}, {0x80000000, 31, 1},
        {0xffffffff, 0, 32}, {0x00100100, 8, 13},
    };
    for (const Case &c : cases) {
        uint8_t pos = 0xee, size = 0xee;
        mask_to_pos_size(c.mask, &pos, &size);
        EXPECT_EQ(pos, c.pos) << std::hex << c.mask;
        EXPECT_EQ(size, c.size) << std::hex << c.mask;
    }
}

// mode_bits_per_pixel spans all four masks of a bit-mask mode, gaps
// included; every other format counts 32.
TEST(PixelBitsTest, BitMaskModesSpanAllMasksOthersCount32)
{
    struct Case {
        INT32 format;
        EFI_PIXEL_BITMASK masks;
        uint8_t bits;
    };
    const Case cases[] = {
        {PixelBitMask, {0xf800, 0x07e0, 0x001f, 0}, 16},
        {PixelBitMask, {0xf800, 0x03e0, 0x001f, 0}, 16},
        {PixelBitMask, {0x7c00, 0x03e0, 0x001f, 0}, 15},
        {PixelBitMask, {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000}, 32},
        {PixelBitMask, {0x3ff00000, 0x000ffc00, 0x000003ff, 0}, 30},
        {PixelBitMask, {0, 0, 0, 0}, 0},
        {PixelBitMask, {0, 0, 0, 0x300}, 2},
        {PixelRedGreenBlueReserved8BitPerColor, {0xf800, 0x07e0, 0x001f, 0}, 32},
        {PixelBlueGreenRedReserved8BitPerColor, {0, 0, 0, 0}, 32},
        {PixelBltOnly, {0, 0, 0, 0}, 32},
        {-1, {0xf800, 0x07e0, 0x001f, 0}, 32},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mode_bits_per_pixel(c.format, c.masks), c.bits) << c.format;
}

} // namespace
