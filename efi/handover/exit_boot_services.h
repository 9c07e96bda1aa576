// The last stage before the hand-over: the kernel's device tree, the exit
// from boot services and the virtual map of the runtime services.
#pragma once

#include <stdint.h>

#include "efi/memory/memory_services.h"
#include "uefi/status.h"
#include "uefi/types.h"

typedef EFI_STATUS (*memmap_callback)(const memmap_refs &refs, void *context);

// Builds the kernel's tree in a new 2 MiB block below 4 GiB, leaves boot
// services and sets the virtual address map. On success *new_fdt names the
// packed tree and no boot service may be called again. On failure boot
// services are still there and the new tree is already released.
EFI_STATUS finish_tree_and_exit(EFI_HANDLE image_handle, uint32_t *new_fdt, uint64_t initrd_addr,
                                uint64_t initrd_size, const char *cmdline, const void *fdt_addr,
                                uint32_t fdt_size);

// Reads the final memory map, runs callback on it and calls
// ExitBootServices; on a stale map key reads the map again into the same
// buffer, runs callback again and makes one more call.
EFI_STATUS exit_boot_services_with_retry(EFI_HANDLE image_handle, const memmap_refs &refs,
                                         void *context, memmap_callback callback);

// The callback for a runtime_map_context: virtual addresses, the runtime
// map and the tree's memory-map properties. No firmware call, no allocation.
EFI_STATUS final_memmap_callback(const memmap_refs &refs, void *context);
