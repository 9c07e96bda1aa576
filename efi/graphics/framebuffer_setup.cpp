// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// The graphics output for the kernel: choice of the output, the "video"
// request, the mode switch and the record's fill.
#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/graphics/framebuffer.h"
#include "efi/graphics/framebuffer_fill.h"
#include "efi/graphics/mode_choice.h"
#include "efi/graphics/mode_info.h"

namespace {

// The first usable output that is also a console-output device, else the
// first usable output; null when no output is usable.
EFI_GRAPHICS_OUTPUT_PROTOCOL *pick_graphics_output(EFI_HANDLE *handles, UINTN count,
                                                   EFI_GUID *gop_guid)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_GUID console_out = EFI_CONSOLE_OUT_DEVICE_GUID;
    EFI_GRAPHICS_OUTPUT_PROTOCOL *chosen = nullptr;
    for (UINTN i = 0; i < count; ++i) {
        void *interface;
        if (bs->HandleProtocol(handles[i], gop_guid, &interface) != EFI_SUCCESS)
            continue;
        auto *gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(interface);
        if (!pixel_format_usable(gop->Mode->Info->PixelFormat))
            continue;
        void *device;
        if (bs->HandleProtocol(handles[i], &console_out, &device) == EFI_SUCCESS)
            return gop;
        if (chosen == nullptr)
            chosen = gop;
    }
    return chosen;
}

void set_chosen_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, UINT32 chosen)
{
    if (chosen != gop->Mode->Mode && gop->SetMode(gop, chosen) != EFI_SUCCESS)
        log_printf(LOG_ERROR "ERROR: Failed to set requested mode\n");
}

} // namespace

EFI_STATUS setup_framebuffer_info(framebuffer_record *record, EFI_GUID *gop_guid,
                                  uint32_t handles_size)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    EFI_HANDLE *handles;
    EFI_STATUS status =
        bs->AllocatePool(EfiLoaderData, handles_size, reinterpret_cast<void **>(&handles));
    if (status != EFI_SUCCESS)
        return status;

    UINTN size = handles_size;
    status = bs->LocateHandle(ByProtocol, gop_guid, nullptr, &size, handles);
    if (status != EFI_SUCCESS) {
        bs->FreePool(handles);
        return status;
    }
    // A size beyond the buffer cannot be true; the buffer bounds the scan.
    if (size > handles_size)
        size = handles_size;

    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop =
        pick_graphics_output(handles, size / sizeof(EFI_HANDLE), gop_guid);
    if (gop == nullptr) {
        bs->FreePool(handles);
        return EFI_NOT_FOUND;
    }
    set_chosen_mode(gop, apply_video_request(gop));
    fill_framebuffer_record(record, *gop->Mode);
    bs->FreePool(handles);
    return EFI_SUCCESS;
}
