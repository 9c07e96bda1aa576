// The boot options that the EFI stub itself acts on, and the flags that
// record them for the rest of the boot.
#pragma once

#include <stdint.h>

#include "uefi/status.h"

// 1 after "noinitrd": no initial RAM disk is loaded.
extern uint8_t no_initrd;
// 1 when the last "efi" list that has a value holds "novamap".
extern uint8_t no_virtual_map;
// 1 after "disable_early_pci_dma" in an "efi" list, 0 after
// "no_disable_early_pci_dma": bus mastering is stopped before the exit.
extern uint8_t early_pci_dma_off;

// Reads "quiet", "noinitrd", "efi=LIST" and "video=efifb:..." from the
// command line (which it does not change; it parses a pool copy), up to a
// bare "--". A null command line is accepted and changes nothing. Returns
// EFI_SUCCESS or the status of the copy's failed allocation, in which case
// no flag has changed.
EFI_STATUS parse_boot_options(const char *cmdline);
