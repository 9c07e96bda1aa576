// What a graphics mode is: its information from the output's QueryMode,
// which pixel formats are usable, and the bit counts taken from pixel bit
// masks.
#pragma once

#include <stdint.h>

#include "uefi/graphics_output.h"

// Formats up to PixelBitMask describe a linear framebuffer; PixelBltOnly
// and anything above it do not. Negative values count as usable.
inline bool pixel_format_usable(INT32 format)
{
    return format <= PixelBitMask;
}

// For PixelBitMask, the bit positions from the lowest to the highest bit
// set in any of the four masks (0 when all are 0); 32 for other formats.
uint8_t mode_bits_per_pixel(INT32 format, EFI_PIXEL_BITMASK masks);

// pos := lowest set bit, size := positions from it to the highest set bit;
// a zero mask gives 0 and 0.
void mask_to_pos_size(uint32_t mask, uint8_t *pos, uint8_t *size);

// Copies mode's information into *info and frees the firmware's pool copy
// at once; false when QueryMode fails.
bool query_mode_info(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, UINT32 mode,
                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info);
