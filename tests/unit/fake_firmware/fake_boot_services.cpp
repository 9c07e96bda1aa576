// reset_boot_services(): the base fake plus the services of
// fake_boot_services.h.
#include "tests/unit/fake_firmware/fake_boot_services_internal.h"

namespace fake_firmware {

EFI_SYSTEM_TABLE *reset_boot_services()
{
    EFI_SYSTEM_TABLE *st = reset();
    detail::reset_memory(*st);
    detail::reset_exit(*st);
    detail::reset_tables(*st);
    detail::reset_protocols(*st);
    return st;
}

} // namespace fake_firmware
