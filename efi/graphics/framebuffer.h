// The framebuffer description that the kernel receives as a configuration
// table when the firmware has a graphics output.
#pragma once

#include <stdint.h>

#include "uefi/status.h"
#include "uefi/types.h"

// Its layout: framebuffer_record.h.
struct framebuffer_record;

// A new, zero-filled, installed record, or null.
framebuffer_record *create_framebuffer_table();

// Picks a graphics output, applies the "video" request, sets the chosen
// mode and describes the current mode in the record; handles_size is the
// byte size of the handle list that LocateHandle announced for gop_guid.
// Only EFI_SUCCESS means the record has been filled.
EFI_STATUS setup_framebuffer_info(framebuffer_record *record, EFI_GUID *gop_guid,
                                  uint32_t handles_size);

// Uninstalls the table and frees the record; null does nothing.
void remove_framebuffer_table(framebuffer_record *record);
