// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/memory/memory_services.h"

#include <string.h>

#include "efi/entry/system_table.h"
#include "uefi/memory_attributes.h"

namespace {

// Whole pages that hold size bytes. Rounded up without a 32-bit sum, which
// would wrap to no page at all for sizes in the last page below 4 GiB.
uint32_t pages_for(uint32_t size)
{
    return size / EFI_PAGE_SIZE + (size % EFI_PAGE_SIZE != 0 ? 1 : 0);
}

constexpr UINTN kFirstMapDescriptors = 32;
// The largest descriptor size taken: the record is 40 bytes, and the buffer
// grows by 8 descriptors in 32-bit arithmetic, which a size of 0x20000000
// or more wraps.
constexpr UINTN kMaxDescSize = EFI_PAGE_SIZE;
constexpr uint64_t k4GiB = 0x100000000ull;

EFI_BOOT_SERVICES *boot_services()
{
    return system_table->BootServices;
}

} // namespace

EFI_STATUS read_memory_map(const memmap_refs &refs)
{
    *refs.desc_size = sizeof(EFI_MEMORY_DESCRIPTOR);
    *refs.map_size = kFirstMapDescriptors * *refs.desc_size;
    *refs.buff_size = *refs.map_size;

    for (;;) {
        void *buffer;
        EFI_STATUS status = boot_services()->AllocatePool(EfiLoaderData, *refs.map_size, &buffer);
        if (status != EFI_SUCCESS)
            return status;

        UINTN key = 0;
        UINT32 version;
        *refs.desc_size = 0;
        status = boot_services()->GetMemoryMap(refs.map_size,
                                               static_cast<EFI_MEMORY_DESCRIPTOR *>(buffer), &key,
                                               refs.desc_size, &version);
        if (*refs.desc_size > kMaxDescSize) {
            boot_services()->FreePool(buffer);
            return EFI_UNSUPPORTED;
        }

        // A size of 0 leaves nothing to count the spare room in.
        const bool grow = status == EFI_BUFFER_TOO_SMALL ||
                          (*refs.desc_size != 0 &&
                           (*refs.buff_size - *refs.map_size) / *refs.desc_size <
                               kMemmapSpareDescriptors);
        if (grow) {
            boot_services()->FreePool(buffer);
            *refs.map_size += kMemmapSpareDescriptors * *refs.desc_size;
            *refs.buff_size = *refs.map_size;
            continue;
        }
        if (status == EFI_SUCCESS && !memmap_desc_size_usable(*refs.desc_size))
            status = EFI_UNSUPPORTED;
        if (status != EFI_SUCCESS) {
            boot_services()->FreePool(buffer);
            return status;
        }

        if (refs.map_key != nullptr)
            *refs.map_key = key;
        if (refs.desc_ver != nullptr)
            *refs.desc_ver = version;
        *refs.map = static_cast<EFI_MEMORY_DESCRIPTOR *>(buffer);
        return EFI_SUCCESS;
    }
}

EFI_STATUS alloc_pages_below(uint32_t size, uint32_t *addr, uint32_t max)
{
    const uint32_t pages = pages_for(size);
    const uint32_t limit = ((max + 1) & ~(EFI_PAGE_SIZE - 1)) - 1;
    EFI_PHYSICAL_ADDRESS address = limit;
    const EFI_STATUS status =
        boot_services()->AllocatePages(AllocateMaxAddress, EfiLoaderData, pages, &address);
    if (status == EFI_SUCCESS)
        *addr = static_cast<uint32_t>(address);
    return status;
}

void free_pages_of(uint32_t size, uint32_t addr)
{
    if (size == 0)
        return;
    boot_services()->FreePages(addr, pages_for(size));
}

EFI_STATUS allocate_lowest_above(uint32_t size, uint32_t align, uint32_t *addr, uint32_t min)
{
    EFI_MEMORY_DESCRIPTOR *map;
    UINTN map_size, desc_size, buff_size;
    const memmap_refs refs{&map, &map_size, &desc_size, nullptr, nullptr, &buff_size};
    EFI_STATUS status = read_memory_map(refs);
    if (status != EFI_SUCCESS)
        return status;

    if (align < EFI_PAGE_SIZE)
        align = EFI_PAGE_SIZE;
    const uint64_t pages = pages_for(size);
    const uint64_t bytes = pages * EFI_PAGE_SIZE;

    status = EFI_NOT_FOUND;
    const UINTN count = map_size / desc_size;
    for (UINTN i = 0; i < count; i++) {
        const auto *d = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(
            reinterpret_cast<const uint8_t *>(map) + i * desc_size);
        if (d->Type != EfiConventionalMemory || (d->Attribute & EFI_MEMORY_HOT_PLUGGABLE) != 0)
            continue;
        if (d->NumberOfPages < pages)
            continue;
        uint64_t start = d->PhysicalStart > min ? d->PhysicalStart : min;
        start = ((start - 1) | (align - 1)) + 1;
        const uint64_t region_end = d->PhysicalStart + d->NumberOfPages * EFI_PAGE_SIZE;
        if (start + bytes > region_end)
            continue;
        // The caller takes a 32-bit address: the block must end by 4 GiB.
        if (start + bytes > k4GiB)
            continue;
        EFI_PHYSICAL_ADDRESS address = start;
        if (boot_services()->AllocatePages(AllocateAddress, EfiLoaderData, static_cast<UINTN>(pages),
                                       &address) ==
            EFI_SUCCESS) {
            *addr = static_cast<uint32_t>(start);
            status = EFI_SUCCESS;
            break;
        }
    }

    boot_services()->FreePool(map);
    return status;
}

void *find_config_table(EFI_GUID guid)
{
    const EFI_CONFIGURATION_TABLE *tables = system_table->ConfigurationTable;
    for (UINTN i = 0; i < system_table->NumberOfTableEntries; i++) {
        if (memcmp(&tables[i].VendorGuid, &guid, sizeof guid) == 0)
            return tables[i].VendorTable;
    }
    return nullptr;
}
