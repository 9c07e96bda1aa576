// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/graphics/framebuffer_fill.h"

#include "efi/graphics/mode_info.h"

namespace {

void fill_bit_mask_layout(framebuffer_record *record, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info)
{
    const EFI_PIXEL_BITMASK &masks = info.PixelInformation;
    mask_to_pos_size(masks.RedMask, &record->red_pos, &record->red_size);
    mask_to_pos_size(masks.GreenMask, &record->green_pos, &record->green_size);
    mask_to_pos_size(masks.BlueMask, &record->blue_pos, &record->blue_size);
    mask_to_pos_size(masks.ReservedMask, &record->reserved_pos, &record->reserved_size);
    // The sum of the channel sizes: gaps between the masks do not count.
    const uint32_t depth =
        record->red_size + record->green_size + record->blue_size + record->reserved_size;
    record->depth = static_cast<uint16_t>(depth);
    record->line_length = static_cast<uint16_t>((info.PixelsPerScanLine * depth) >> 3);
}

// Eight bits per channel, reserved on top; red low for RGB, blue low for
// BGR and for the other usable values.
void fill_8bit_layout(framebuffer_record *record, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info)
{
    const bool rgb = info.PixelFormat == PixelRedGreenBlueReserved8BitPerColor;
    record->red_size = 8;
    record->green_size = 8;
    record->blue_size = 8;
    record->reserved_size = 8;
    record->red_pos = rgb ? 0 : 16;
    record->green_pos = 8;
    record->blue_pos = rgb ? 16 : 0;
    record->reserved_pos = 24;
    record->depth = 32;
    record->line_length = static_cast<uint16_t>(info.PixelsPerScanLine * 4);
}

} // namespace

void fill_framebuffer_record(framebuffer_record *record, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE &mode)
{
    const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info = *mode.Info;
    const uint32_t base_high = static_cast<uint32_t>(mode.FrameBufferBase >> 32);
    uint32_t flags = kFramebufferFlagValid;
    if (base_high != 0)
        flags |= kFramebufferFlagBaseHigh;

    record->video_type = kFramebufferVideoType;
    record->width = static_cast<uint16_t>(info.HorizontalResolution);
    record->height = static_cast<uint16_t>(info.VerticalResolution);
    record->fb_base_low = static_cast<uint32_t>(mode.FrameBufferBase);
    record->fb_base_high = base_high;
    record->one = 1;
    if (info.PixelFormat == PixelBitMask)
        fill_bit_mask_layout(record, info);
    else
        fill_8bit_layout(record, info);
    record->fb_size = static_cast<uint32_t>(record->line_length) * record->height;
    record->flags = flags;
}
