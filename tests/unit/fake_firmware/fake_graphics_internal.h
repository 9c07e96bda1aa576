// Shared by the source files of fake_graphics.h and fake_events.h.
#pragma once

#include "tests/unit/fake_firmware/fake_boot_services_internal.h"
#include "tests/unit/fake_firmware/fake_events.h"
#include "tests/unit/fake_firmware/fake_graphics.h"

namespace fake_firmware::detail {

void reset_events(EFI_SYSTEM_TABLE &st);
void reset_graphics(EFI_SYSTEM_TABLE &st);

} // namespace fake_firmware::detail
