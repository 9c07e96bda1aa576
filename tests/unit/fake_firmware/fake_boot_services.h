// The fake firmware's memory, configuration tables, protocols, exit from
// boot services and virtual address map, on top of fake_firmware.h.
//
// reset_boot_services() does what reset() does and then fills these slots:
// - AllocatePages (any pages, max address, exact address), FreePages and
//   GetMemoryMap over a memory map of typed regions (set_memory_map), in
//   the order given. Pages are taken only from conventional memory; every
//   allocation splits its region's descriptor. The map key changes with
//   every page allocation or release and every pool call; descriptors are
//   descriptor_size() bytes apart (48 by default, 0 allowed).
// - ExitBootServices(handle, key): EFI_INVALID_PARAMETER for a key that is
//   not the current one, or for the first n calls after
//   stale_map_key_on_exit(n, added) (the map then changes, and each of
//   those calls appends the added regions to it). After a successful
//   exit every boot service and the console fail the test when called.
// - SetVirtualAddressMap: recorded, answers EFI_SUCCESS; only after the exit.
// - InstallConfigurationTable and the system table's table array.
// - HandleProtocol and LocateHandle(ByProtocol) over add_protocol().
// Failures are injected with fail_call() under the member names.
#pragma once

#include <functional>
#include <vector>

#include "tests/unit/fake_firmware/fake_firmware.h"

namespace fake_firmware {

EFI_SYSTEM_TABLE *reset_boot_services();

// --- memory ---------------------------------------------------------------
struct Region {
    EFI_MEMORY_TYPE type;
    UINT64 start;
    UINT64 pages;
    UINT64 attribute;
};

// The firmware's regions, in map order; forgets every page allocation.
void set_memory_map(std::vector<Region> regions);
void set_descriptor_size(UINTN size);
// The map as GetMemoryMap would report it now.
std::vector<Region> memory_map();
UINTN current_map_key();
// Runs at the start of every GetMemoryMap call (not of a failed one) with
// the call's number since reset (1 = first); it may change the map.
void on_get_memory_map(std::function<void(unsigned call)> hook);
// Adds a region at the end of the map (a firmware whose map grows).
void add_region(const Region &region);

// Page allocations still held, in address order.
struct PageRange {
    UINT64 start;
    UINT64 pages;
    EFI_MEMORY_TYPE type;
};
std::vector<PageRange> live_pages();
// The number of pages those allocations hold together.
UINT64 live_page_count();

// Real memory that stays mapped for the whole test program, aligned to
// 2 MiB, for regions whose pages the code under test writes into.
UINT64 backed_memory(UINT64 bytes);

// --- exit and runtime services --------------------------------------------
void stale_map_key_on_exit(unsigned times, std::vector<Region> added = {});
bool boot_services_exited();

struct VirtualMapCall {
    UINTN map_size;
    UINTN desc_size;
    UINT32 version;
    std::vector<EFI_MEMORY_DESCRIPTOR> descriptors;
};
const std::vector<VirtualMapCall> &virtual_map_calls();

// --- configuration tables and protocols -----------------------------------
void add_config_table(const EFI_GUID &guid, void *table);
// The table installed under guid, or null.
void *config_table(const EFI_GUID &guid);

void add_protocol(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);

} // namespace fake_firmware
