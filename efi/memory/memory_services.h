// Memory-map, page and configuration-table services over the firmware's
// boot services. None of them prints; each hands back the firmware's status
// (or its own) for the caller to report.
#pragma once

#include <stdint.h>

#include "uefi/memory.h"
#include "uefi/status.h"
#include "uefi/types.h"

// References to the caller's variables that read_memory_map fills; the same
// record is passed on to the exit routines. desc_ver and map_key may be null.
struct memmap_refs {
    EFI_MEMORY_DESCRIPTOR **map;
    UINTN *map_size;
    UINTN *desc_size;
    UINT32 *desc_ver;
    UINTN *map_key;
    UINTN *buff_size;
};

// Descriptors of spare room that read_memory_map keeps behind the map, so
// that a fresh map fits into the same buffer after a stale map key.
constexpr UINTN kMemmapSpareDescriptors = 8;

// Fetches the memory map into a new EfiLoaderData pool buffer with room for
// at least kMemmapSpareDescriptors more descriptors. The buffer is the
// caller's on success. A map whose descriptors are smaller than
// EFI_MEMORY_DESCRIPTOR (0 included) cannot be walked, and one whose
// descriptors are larger than a page cannot be right (it is refused as soon
// as GetMemoryMap reports the size, before the size grows a buffer): both
// give EFI_UNSUPPORTED, with nothing held.
EFI_STATUS read_memory_map(const memmap_refs &refs);

// True when a descriptor size reported by GetMemoryMap can be walked.
constexpr bool memmap_desc_size_usable(UINTN desc_size)
{
    return desc_size >= sizeof(EFI_MEMORY_DESCRIPTOR);
}

// Allocates whole EfiLoaderData pages for size bytes that end at or below
// max (and below 4 GiB); *addr is set only on success.
EFI_STATUS alloc_pages_below(uint32_t size, uint32_t *addr, uint32_t max);

// Releases the pages that an allocation of size bytes at addr took; size 0
// does nothing.
void free_pages_of(uint32_t size, uint32_t addr);

// Allocates size bytes of EfiLoaderData at the start (or at min) rounded up
// to align of the first free, not hot-pluggable conventional-memory region
// in map order that holds the block wholly below 4 GiB. EFI_NOT_FOUND when
// none does.
EFI_STATUS allocate_lowest_above(uint32_t size, uint32_t align, uint32_t *addr, uint32_t min);

// The VendorTable of the first configuration table with this GUID, or null.
void *find_config_table(EFI_GUID guid);
