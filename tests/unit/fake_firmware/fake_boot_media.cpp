// reset_boot_media(): the boot-services fake plus the services of
// fake_boot_media.h.
#include "tests/unit/fake_firmware/fake_boot_media_internal.h"

namespace fake_firmware {

EFI_SYSTEM_TABLE *reset_boot_media()
{
    EFI_SYSTEM_TABLE *st = reset_boot_services();
    install_boot_media();
    return st;
}

void install_boot_media()
{
    EFI_SYSTEM_TABLE &st = tables();
    detail::reset_rng(st);
    detail::reset_variables(st);
    detail::reset_volume(st);
    detail::reset_device_paths(st);
    detail::reset_load_file2(st);
}

} // namespace fake_firmware
