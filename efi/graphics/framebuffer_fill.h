// The description of a graphics mode in the framebuffer record.
#pragma once

#include "kernel_tables.h"
#include "uefi/graphics_output.h"

// Writes the record's fields from the mode record and its current mode's
// information; the other bytes are left as they are.
void fill_framebuffer_record(framebuffer_record *record,
                             const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE &mode);
