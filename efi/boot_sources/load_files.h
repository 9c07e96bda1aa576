// Files named on the command line (device trees after "dtb="), loaded
// from the boot volume, and the pieces of that: the load options as the
// scan sees them, and the search for one file name.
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

// A file name after an option: at most kFileNameUnits units and a NUL.
constexpr uint32_t kFileNameUnits = 255;

// The load options reach the scan as the firmware passed them; a platform
// that wraps them in something of its own unwraps them here.
void adjust_load_options(const CHAR16 **options, uint32_t *size);

// From *pos on, finds the next place in options (units long) where the
// option text (option_size bytes) stands with at least one unit after it,
// and copies the name that follows into name (kFileNameUnits + 1 units):
// leading slashes and backslashes skipped, a NUL, blank or line feed ends
// it, slashes become backslashes. *pos then points after the last unit
// consumed. False, with *pos unchanged, when the text occurs no more.
bool scan_file_option(const CHAR16 *options, uint32_t units, uint32_t *pos, const CHAR16 *option,
                      uint32_t option_size, CHAR16 *name);
