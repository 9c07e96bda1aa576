// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/graphics/mode_choice.h"

#include "efi/cmdline/video_option.h"
#include "efi/console/log_printf.h"
#include "efi/graphics/mode_info.h"
#include "efi/graphics/mode_list.h"

namespace {

UINT32 choose_mode_number(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, UINT32 requested)
{
    const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *mode = gop->Mode;
    if (requested == mode->Mode)
        return requested;
    if (requested >= mode->MaxMode) {
        log_printf(LOG_ERROR "ERROR: Requested mode is invalid\n");
        return mode->Mode;
    }
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
    if (!query_mode_info(gop, requested, &info)) {
        log_printf(LOG_ERROR "ERROR: Couldn't get mode information\n");
        return mode->Mode;
    }
    if (!pixel_format_usable(info.PixelFormat)) {
        log_printf(LOG_ERROR "ERROR: Invalid PixelFormat\n");
        return mode->Mode;
    }
    return requested;
}

bool matches_resolution(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info,
                        const video_request_record &request)
{
    return info.HorizontalResolution == request.mode_or_width &&
           info.VerticalResolution == request.height &&
           (request.format < 0 || info.PixelFormat == request.format) &&
           (request.depth == 0 ||
            mode_bits_per_pixel(info.PixelFormat, info.PixelInformation) == request.depth);
}

UINT32 choose_resolution(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, const video_request_record &request)
{
    const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *mode = gop->Mode;
    const UINT32 cur = mode->Mode;
    if (matches_resolution(*mode->Info, request))
        return cur;
    for (UINT32 i = 0; i < mode->MaxMode; ++i) {
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
        if (i == cur || !query_mode_info(gop, i, &info) || !pixel_format_usable(info.PixelFormat))
            continue;
        if (matches_resolution(info, request))
            return i;
    }
    log_printf(LOG_ERROR "ERROR: Couldn't find requested mode\n");
    return cur;
}

// The largest area wins; at equal area the higher depth; at equal area and
// depth the current mode or the first one found stays.
UINT32 choose_largest(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop)
{
    const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *mode = gop->Mode;
    const UINT32 cur = mode->Mode;
    UINT32 best = cur;
    UINT32 best_area = mode->Info->HorizontalResolution * mode->Info->VerticalResolution;
    uint8_t best_bpp = mode_bits_per_pixel(mode->Info->PixelFormat, mode->Info->PixelInformation);
    for (UINT32 i = 0; i < mode->MaxMode; ++i) {
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;
        if (i == cur || !query_mode_info(gop, i, &info) || !pixel_format_usable(info.PixelFormat))
            continue;
        const UINT32 area = info.HorizontalResolution * info.VerticalResolution;
        if (area < best_area)
            continue;
        const uint8_t bpp = mode_bits_per_pixel(info.PixelFormat, info.PixelInformation);
        if (bpp > best_bpp || area > best_area) {
            best = i;
            best_area = area;
            best_bpp = bpp;
        }
    }
    return best;
}

} // namespace

UINT32 apply_video_request(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop)
{
    const video_request_record request = video_request;
    switch (request.kind) {
    case kVideoModeNumber:
        return choose_mode_number(gop, request.mode_or_width);
    case kVideoResolution:
        return choose_resolution(gop, request);
    case kVideoAuto:
        return choose_largest(gop);
    case kVideoList:
        list_graphics_modes(gop);
        return gop->Mode->Mode;
    default:
        return gop->Mode->Mode;
    }
}
