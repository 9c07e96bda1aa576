// Choice of the physical memory start on the bootloader road, from the RAM
// regions of the device tree that the bootloader passed.
#pragma once

#include <stdint.h>

extern "C" {

// Returns proposed when it lies inside a RAM region of tree, or when tree
// cannot tell (null, a tag list, no usable cell counts, no region, a lowest
// base that rounds past 4 GiB); otherwise the lowest region base below 4 GiB
// rounded up to 2 MiB.
uint32_t choose_memory_start(uint32_t proposed, const void *tree);

// The root's cell count called name: the property's first cell, or 1 when the
// root or the property is missing or shorter than one cell.
uint32_t read_root_cells(const void *tree, const char *name);

}
