// The initial RAM disk, offered by the firmware through Load File 2 on a
// fixed vendor media device path.
#pragma once

#include <stdint.h>

#include "kernel_tables.h"
#include "uefi/device_path.h"
#include "uefi/loaded_image.h"
#include "uefi/status.h"

// The device path under which a boot manager or driver offers the initial
// RAM disk: one vendor media node and the end node.
struct initrd_device_path {
    VENDOR_DEVICE_PATH vendor;
    EFI_DEVICE_PATH_PROTOCOL end;
};

static_assert(sizeof(initrd_device_path) == 24);
static_assert(__builtin_offsetof(initrd_device_path, end) == 20);

extern const initrd_device_path initrd_media_path;

// Loads the initial RAM disk into EfiLoaderData pages that end at or below
// hard_limit (image and soft_limit play no part); EFI_SUCCESS with 0 and 0
// when the firmware offers none. On failure the outputs are untouched.
// On success the pages beyond *size are released, so that
// free_pages_of(*size, *addr) gives back exactly what is held.
EFI_STATUS load_initrd_from_media_path(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t *addr,
                                       uint32_t *size, uint32_t soft_limit, uint32_t hard_limit);
