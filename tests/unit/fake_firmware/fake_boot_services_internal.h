// Shared by the source files of fake_boot_services.h.
#pragma once

#include "tests/unit/fake_firmware/fake_boot_services.h"
#include "tests/unit/fake_firmware/fake_firmware_internal.h"

namespace fake_firmware::detail {

void reset_memory(EFI_SYSTEM_TABLE &st);
void reset_exit(EFI_SYSTEM_TABLE &st);
void reset_tables(EFI_SYSTEM_TABLE &st);
void reset_protocols(EFI_SYSTEM_TABLE &st);

// A change of the memory map that pool calls do not already count.
void memory_map_changed();

} // namespace fake_firmware::detail
