// The region the kernel image is decompressed into.
#pragma once

#include <stdint.h>

#include "uefi/status.h"

// Keeps the region from kernel base + 0x3000 that holds the page table and
// the decoded kernel with its bss: 32 MiB, or more (whole pages) when the
// kernel and its bss reach past that from the destination. Allocates the
// kept size + 2 MiB in the first fitting conventional region, derives the
// 2 MiB-aligned kernel base and gives the rest of that block back. On
// success: *image_addr = kernel base + 0x8000 (the kernel destination),
// *reserve_addr and *reserve_size the kept region. On failure nothing is
// allocated and the outputs are untouched.
EFI_STATUS reserve_kernel_region(uint32_t *image_addr, uint32_t *reserve_addr,
                                 uint32_t *reserve_size);
