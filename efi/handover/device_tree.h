// The device tree that the kernel receives: the firmware's tree, the copy
// rebuilt for the kernel, and the memory-map slots filled at the exit.
#pragma once

#include <stdint.h>

#include "uefi/memory.h"
#include "uefi/status.h"
#include "uefi/types.h"

// Room for the rebuilt tree: one page allocation below 4 GiB.
constexpr uint32_t kNewTreeSize = 0x200000;

// The firmware's device-tree configuration table with a sound header, its
// total size in *size; null (with a message for an unsound header) otherwise.
void *tree_from_config_table(uint32_t *size);

// Builds the kernel's tree in new_tree (kNewTreeSize bytes): a copy of
// old_tree (old_size bytes, 0 skips the truncation test) or, without one,
// an empty tree; no memory reservations; "/chosen" with the command line,
// the initial RAM disk range, the system table and placeholders for the
// final memory map; then packed. False on failure, after the message of
// the failing check where there is one.
bool rebuild_device_tree(const void *old_tree, uint32_t old_size, void *new_tree,
                         const char *cmdline, uint64_t initrd_addr, uint64_t initrd_size);

// Writes the final memory map's address and shape into the placeholders
// of "/chosen", in place. EFI_LOAD_ERROR when any write fails.
EFI_STATUS patch_memmap_properties(void *tree, const EFI_MEMORY_DESCRIPTOR *map, UINTN map_size,
                                   UINTN desc_size, UINT32 desc_ver);
