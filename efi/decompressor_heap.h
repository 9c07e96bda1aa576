// The decompressor heap on the firmware road. It lies past the pages that
// the firmware allocated for the image, so the EFI stub allocates those
// pages itself: nothing that the firmware or the stub places afterwards
// can land where the decoder works.
#pragma once

#include <stdint.h>

#include "uefi/status.h"

struct heap_reservation {
    uint32_t addr;
    uint32_t pages;
};

// Allocates, as EfiLoaderData at their fixed address, the pages from the
// end of the image's pages to the end of the heap.
EFI_STATUS reserve_decompressor_heap(heap_reservation *heap);

// Gives those pages back (on the entry's failure returns).
void release_decompressor_heap(const heap_reservation &heap);
