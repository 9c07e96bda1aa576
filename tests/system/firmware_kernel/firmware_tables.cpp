// "/chosen" lookups, memory-map translation and configuration-table search.
#include "tests/system/firmware_kernel/firmware_tables.h"

#include "tests/system/firmware_kernel/tree_lookup.h"
#include "uefi/memory.h"
#include "uefi/system_table.h"

namespace {

// Gathers the boot addresses from the device tree, then follows them into the firmware's tables.
// read_boot_tables must run first, because the other two functions work only from the struct it
// fills. find_configuration_table passes the pointers it takes from the system table through
// physical_address before using or returning them.
constexpr uint32_t kTreeMagic = 0xd00dfeed;

// The low word of a big-endian u64 or the whole of a u32 property of
// "/chosen"; 0 when there is no such property.
uint32_t chosen_value(const void *tree, const char *name)
{
    tree_property property;
    if (!property_of_node(tree, "chosen", name, &property) ||
        (property.length != 4 && property.length != 8))
        return 0;
    // Counting back 4 bytes from the end picks offset 4 for a length of 8 and offset 0 for a
    // length of 4.
    return static_cast<uint32_t>(tree_cells(property.value + property.length - 4, 1));
}

bool same_guid(const EFI_GUID &a, const EFI_GUID &b)
{
    const uint8_t *x = reinterpret_cast<const uint8_t *>(&a);
    const uint8_t *y = reinterpret_cast<const uint8_t *>(&b);
    for (unsigned i = 0; i < sizeof(EFI_GUID); ++i) {
        if (x[i] != y[i])
            return false;
    }
    return true;
}

}  // namespace

bool read_boot_tables(uint32_t tree_address, boot_tables *tables)
{
    *tables = boot_tables{0, 0, 0, 0};
    const void *tree = reinterpret_cast<const void *>(tree_address);
    // The address is tested before the magic is read through it. On failure the caller keeps the
    // four zeros set above.
    if (tree_address == 0 || tree_address % 4 != 0 ||
        tree_cells(static_cast<const uint8_t *>(tree), 1) != kTreeMagic)
        return false;
    tables->system_table = chosen_value(tree, "orvex,uefi-system-table");
    tables->mmap_start = chosen_value(tree, "orvex,uefi-mmap-start");
    tables->mmap_size = chosen_value(tree, "orvex,uefi-mmap-size");
    tables->mmap_desc_size = chosen_value(tree, "orvex,uefi-mmap-desc-size");
    // True means only that a tree was found: a missing property leaves its field 0.
    return true;
}

uint32_t physical_address(const boot_tables &tables, uint64_t address)
{
    // Without a usable map the address passes through unchanged. This also keeps a stride of 0
    // from looping forever below.
    if (tables.mmap_desc_size < sizeof(EFI_MEMORY_DESCRIPTOR))
        return static_cast<uint32_t>(address);
    for (uint32_t offset = 0; offset + tables.mmap_desc_size <= tables.mmap_size;
         offset += tables.mmap_desc_size) {
        const auto *d = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(tables.mmap_start + offset);
        if ((d->Attribute & EFI_MEMORY_RUNTIME) == 0 || d->VirtualStart == 0 ||
            d->VirtualStart == d->PhysicalStart)
            continue;
        // With VirtualStart 0x40000000, PhysicalStart 0x7f000000 and 2 pages, 0x40001010 becomes
        // 0x7f001010, while 0x40002000 is already outside. Testing the lower bound first keeps the
        // subtraction from wrapping.
        if (address >= d->VirtualStart && address - d->VirtualStart < d->NumberOfPages * 4096)
            return static_cast<uint32_t>(address - d->VirtualStart + d->PhysicalStart);
    }
    return static_cast<uint32_t>(address);
}

uint32_t find_configuration_table(const boot_tables &tables, const EFI_GUID &guid)
{
    if (tables.system_table == 0)
        return 0;
    const auto *st = reinterpret_cast<const EFI_SYSTEM_TABLE *>(tables.system_table);
    const auto *entries = reinterpret_cast<const EFI_CONFIGURATION_TABLE *>(
        physical_address(tables, reinterpret_cast<uint32_t>(st->ConfigurationTable)));
    for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
        if (same_guid(entries[i].VendorGuid, guid))
            return physical_address(tables, reinterpret_cast<uint32_t>(entries[i].VendorTable));
    }
    return 0;
}
