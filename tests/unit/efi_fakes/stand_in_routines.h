// Stand-ins for the routines that the boot flow calls in the graphics,
// TPM, Secure Boot, file, initial RAM disk, random-seed and PCI code, each
// doing what the test asks and recording that it ran.
#pragma once

#include <stdint.h>

#include "efi/boot_sources/secure_boot.h"
#include "uefi/status.h"

struct StandInRoutines {
    // create_framebuffer_table returns a record (installed under a fake
    // GUID) when set; setup_framebuffer_info answers setup_status.
    bool framebuffer = false;
    EFI_STATUS setup_status = EFI_SUCCESS;
    secure_boot_mode secure_boot = secure_boot_disabled;
    // load_files_by_option: its status and, on success, the file's pages
    // (allocated through the firmware) when dtb_file_size is not 0.
    EFI_STATUS dtb_status = EFI_SUCCESS;
    uint32_t dtb_file_size = 0;
    // load_initrd_from_media_path: status and the pages it allocates.
    EFI_STATUS initrd_status = EFI_SUCCESS;
    uint32_t initrd_size = 0;

    // What ran.
    unsigned framebuffer_removals = 0;
    unsigned dtb_loads = 0;
    unsigned initrd_loads = 0;
    uint32_t initrd_hard_limit = 0;
    uint32_t dtb_file_addr = 0;
    unsigned rng_calls = 0;
    unsigned tpm_calls = 0;
    unsigned bus_master_calls = 0;
};

extern StandInRoutines stand_ins;

// The GUID under which the stand-in framebuffer record is installed.
extern const EFI_GUID kFakeFramebufferGuid;
