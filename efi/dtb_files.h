// Files named on the command line (device trees after "dtb="), loaded
// from the boot volume.
#pragma once

#include <stdint.h>

#include "uefi/loaded_image.h"
#include "uefi/status.h"
#include "uefi/types.h"

// Loads every file that the load options name with option (UTF-16,
// option_size bytes), concatenated in EfiLoaderData pages that end at or
// below hard_limit. *addr and *size are written only on success; 0 and 0
// when no file is named.
EFI_STATUS load_files_by_option(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *option,
                                uint32_t option_size, uint32_t soft_limit, uint32_t hard_limit,
                                uint32_t *addr, uint32_t *size);
