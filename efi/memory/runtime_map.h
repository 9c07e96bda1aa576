// Virtual addresses for the runtime-services regions of the final memory
// map, and the runtime map of copies handed to SetVirtualAddressMap.
#pragma once

#include <stdint.h>

#include "uefi/memory.h"
#include "uefi/types.h"

// What final_memmap_callback works on, prepared before the exit window.
struct runtime_map_context {
    EFI_MEMORY_DESCRIPTOR *runtime_map;
    uint32_t *count;   // descriptors copied into the runtime map
    void *new_fdt;     // the packed tree whose memory-map slots are filled
    UINTN capacity;    // bytes the runtime map's buffer holds
};

// Gives every runtime descriptor of the map (size bytes, desc_size apart)
// its VirtualStart and copies it into runtime_map, which holds capacity
// bytes; *count becomes the number copied. A copy that would not fit is
// not made: returns false then, true when every copy fitted.
bool build_runtime_map(EFI_MEMORY_DESCRIPTOR *map, UINTN size, UINTN desc_size,
                       EFI_MEMORY_DESCRIPTOR *runtime_map, UINTN capacity, uint32_t *count);
