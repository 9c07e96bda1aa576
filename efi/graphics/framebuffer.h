// The framebuffer description that the kernel receives as a configuration
// table when the firmware has a graphics output.
#pragma once

#include <stdint.h>

#include "kernel_tables.h"
#include "uefi/status.h"
#include "uefi/types.h"

// ORVEX_EFI_FRAMEBUFFER_TABLE_GUID in the image's data section, where the
// firmware is given it.
extern const EFI_GUID framebuffer_table_guid;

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
