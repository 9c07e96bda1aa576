// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/memory/runtime_map.h"

#include <string.h>

#include "efi/cmdline/boot_options.h"
#include "efi/memory/runtime_globals.h"

namespace {

constexpr uint64_t k64KiB = 0x10000;
constexpr uint64_t k2MiB = 0x200000;

uint64_t round_up(uint64_t value, uint64_t align)
{
    return ((value - 1) | (align - 1)) + 1;
}

} // namespace

bool build_runtime_map(EFI_MEMORY_DESCRIPTOR *map, UINTN size, UINTN desc_size,
                       EFI_MEMORY_DESCRIPTOR *runtime_map, UINTN capacity, uint32_t *count)
{
    uint64_t base = runtime_virt_base;
    auto *out = reinterpret_cast<uint8_t *>(runtime_map);
    UINTN used = 0;
    bool fitted = true;
    *count = 0;

    for (UINTN offset = 0; offset < size; offset += desc_size) {
        auto *d = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(reinterpret_cast<uint8_t *>(map) + offset);
        if ((d->Attribute & EFI_MEMORY_RUNTIME) == 0)
            continue;
        d->VirtualStart = d->PhysicalStart;
        if (no_virtual_map)
            continue;

        if (!flat_runtime_mapping) {
            const uint64_t paddr = d->PhysicalStart & ~(k64KiB - 1);
            const uint64_t span = d->NumberOfPages * EFI_PAGE_SIZE + (d->PhysicalStart - paddr);
            const bool large = (d->PhysicalStart & (k2MiB - 1)) == 0 && span >= k2MiB;
            base = round_up(base, large ? k2MiB : k64KiB);
            d->VirtualStart = base + (d->PhysicalStart - paddr);
            base += span;
        }

        if (capacity - used < desc_size) {
            fitted = false;
            continue;
        }
        memcpy(out + used, d, desc_size);
        used += desc_size;
        *count += 1;
    }
    return fitted;
}
