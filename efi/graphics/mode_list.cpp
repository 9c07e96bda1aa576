// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/graphics/mode_list.h"

#include "efi/console/console.h"
#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/graphics/key_wait.h"
#include "efi/graphics/mode_info.h"

namespace {

constexpr uint32_t kKeyWaitMicroseconds = 10000000;

const char *format_name(INT32 format)
{
    switch (format) {
    case PixelRedGreenBlueReserved8BitPerColor:
        return "rgb";
    case PixelBlueGreenRedReserved8BitPerColor:
        return "bgr";
    case PixelBitMask:
        return "";
    case PixelBltOnly:
        return "blt";
    default:
        return "xxx";
    }
}

void print_mode_line(UINT32 number, bool current, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info)
{
    // Only a bit-mask mode shows a depth: precision 0 prints 0 as nothing.
    const uint8_t depth = info.PixelFormat == PixelBitMask
                              ? mode_bits_per_pixel(info.PixelFormat, info.PixelInformation)
                              : 0;
    log_printf("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", number, current ? '*' : ' ',
               pixel_format_usable(info.PixelFormat) ? ' ' : '-', info.HorizontalResolution,
               info.VerticalResolution, format_name(info.PixelFormat), depth);
}

} // namespace

void list_graphics_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop)
{
    const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *mode = gop->Mode;
    log_printf("Available graphics modes are 0-%u\n", mode->MaxMode - 1);
    console_write_utf8("  * = current mode\n  - = unusable mode\n");
    for (UINT32 i = 0; i < mode->MaxMode; ++i) {
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
        if (query_mode_info(gop, i, &info))
            print_mode_line(i, i == mode->Mode, info);
    }

    console_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
    EFI_INPUT_KEY key;
    const EFI_STATUS status = wait_for_key_or_timeout(kKeyWaitMicroseconds, &key);
    if (status != EFI_SUCCESS && status != EFI_TIMEOUT) {
        log_printf(LOG_ERROR "ERROR: Unable to read key, continuing in 10 seconds\n");
        system_table->BootServices->Stall(kKeyWaitMicroseconds);
    }
}
