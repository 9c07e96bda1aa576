// How the kernels booted under UEFI firmware reach the firmware's tables
// after the boot image has handed over: the system table's address and the
// final memory map come from "/chosen" of the device tree, and addresses
// that the firmware converted to virtual ones are turned back into
// physical ones through that map (the kernels run with the MMU off).
#pragma once

#include <stdint.h>

#include "uefi/types.h"

struct boot_tables {
    uint32_t system_table;  // physical address, 0 when "/chosen" has none
    uint32_t mmap_start;    // 0 when "/chosen" has no memory map
    uint32_t mmap_size;
    uint32_t mmap_desc_size;
};

// Reads the four "orvex,uefi-*" properties of "/chosen"; false when the
// tree at tree_address is not a device tree.
bool read_boot_tables(uint32_t tree_address, boot_tables *tables);

// The physical address of a firmware pointer: translated through the
// runtime regions of the map when it lies in one's virtual range.
uint32_t physical_address(const boot_tables &tables, uint64_t address);

// The VendorTable (physical) of the configuration table with this GUID, or 0.
uint32_t find_configuration_table(const boot_tables &tables, const EFI_GUID &guid);
