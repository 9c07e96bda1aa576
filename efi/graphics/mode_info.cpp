// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/graphics/mode_info.h"

#include "efi/entry/system_table.h"

void mask_to_pos_size(uint32_t mask, uint8_t *pos, uint8_t *size)
{
    if (mask == 0) {
        *pos = 0;
        *size = 0;
        return;
    }
    uint8_t low = 0;
    while ((mask & (1u << low)) == 0)
        ++low;
    uint8_t high = 31;
    while ((mask & (1u << high)) == 0)
        --high;
    *pos = low;
    *size = static_cast<uint8_t>(high - low + 1);
}

uint8_t mode_bits_per_pixel(INT32 format, EFI_PIXEL_BITMASK masks)
{
    if (format != PixelBitMask)
        return 32;
    uint8_t pos, size;
    mask_to_pos_size(masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask, &pos,
                     &size);
    return size;
}

bool query_mode_info(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, UINT32 mode,
                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info)
{
    UINTN size;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *copy;
    if (gop->QueryMode(gop, mode, &size, &copy) != EFI_SUCCESS)
        return false;
    *info = *copy;
    system_table->BootServices->FreePool(copy);
    return true;
}
