// Mode information from a graphics output's QueryMode.
#pragma once

#include "uefi/graphics_output.h"

// Copies mode's information into *info and frees the firmware's pool copy
// at once; false when QueryMode fails.
bool query_mode_info(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, UINT32 mode,
                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info);
