// Shared by the source files of fake_boot_media.h.
#pragma once

#include <cstring>

#include "tests/unit/fake_firmware/fake_boot_media.h"
#include "tests/unit/fake_firmware/fake_boot_services_internal.h"

namespace fake_firmware::detail {

// Declares the per-service reset functions that install_boot_media() runs on the current system
// table, and the GUID comparison with which fake_device_paths.cpp picks the entries for one
// protocol.
void reset_rng(EFI_SYSTEM_TABLE &st);
void reset_variables(EFI_SYSTEM_TABLE &st);
void reset_volume(EFI_SYSTEM_TABLE &st);
void reset_device_paths(EFI_SYSTEM_TABLE &st);
void reset_load_file2(EFI_SYSTEM_TABLE &st);

inline bool guid_equal(const EFI_GUID &a, const EFI_GUID &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace fake_firmware::detail
