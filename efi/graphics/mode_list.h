// The listing of a graphics output's modes that "video=efifb:list" asks for.
#pragma once

#include "uefi/graphics_output.h"

// Prints one line per mode that QueryMode describes, then waits up to 10
// seconds for a key. Changes no mode.
void list_graphics_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop);
