// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/handover/exit_boot_services.h"

#include "efi/cmdline/boot_options.h"
#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "efi/handover/device_tree.h"
#include "efi/handover/pci_bus_master.h"
#include "efi/memory/runtime_map.h"

namespace {

// A refused SetVirtualAddressMap leaves the runtime regions unmapped: the
// kernel is told so by VirtualStart 0.
void clear_virtual_starts(EFI_MEMORY_DESCRIPTOR *map, UINTN map_size, UINTN desc_size)
{
    for (UINTN offset = 0; offset < map_size; offset += desc_size) {
        auto *d = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(reinterpret_cast<uint8_t *>(map) + offset);
        if ((d->Attribute & EFI_MEMORY_RUNTIME) != 0)
            d->VirtualStart = 0;
    }
}

} // namespace

EFI_STATUS final_memmap_callback(const memmap_refs &refs, void *context)
{
    const auto *ctx = static_cast<const runtime_map_context *>(context);
    // Runtime copies that would overrun the runtime map cannot be handed
    // to the firmware whole: refuse the exit rather than map half of them.
    if (!build_runtime_map(*refs.map, *refs.map_size, *refs.desc_size, ctx->runtime_map,
                           ctx->capacity, ctx->count))
        return EFI_LOAD_ERROR;
    return patch_memmap_properties(ctx->new_fdt, *refs.map, *refs.map_size, *refs.desc_size,
                                   *refs.desc_ver);
}

EFI_STATUS exit_boot_services_with_retry(EFI_HANDLE image_handle, const memmap_refs &refs,
                                         void *context, memmap_callback callback)
{
    if (early_pci_dma_off)
        disable_bridge_bus_mastering();

    EFI_STATUS status = read_memory_map(refs);
    if (status != EFI_SUCCESS)
        return status;

    status = callback(refs, context);
    if (status != EFI_SUCCESS) {
        system_table->BootServices->FreePool(*refs.map);
        return status;
    }

    status = system_table->BootServices->ExitBootServices(image_handle, *refs.map_key);
    if (status != EFI_INVALID_PARAMETER)
        return status;

    // The map key was stale: the map changed since it was read.
    *refs.map_size = *refs.buff_size;
    status = system_table->BootServices->GetMemoryMap(refs.map_size, *refs.map, refs.map_key,
                                                      refs.desc_size, refs.desc_ver);
    if (status != EFI_SUCCESS)
        return status;
    if (!memmap_desc_size_usable(*refs.desc_size))
        return EFI_UNSUPPORTED;

    status = callback(refs, context);
    if (status != EFI_SUCCESS)
        return status;

    return system_table->BootServices->ExitBootServices(image_handle, *refs.map_key);
}

EFI_STATUS finish_tree_and_exit(EFI_HANDLE image_handle, uint32_t *new_fdt, uint64_t initrd_addr,
                                uint64_t initrd_size, const char *cmdline, const void *fdt_addr,
                                uint32_t fdt_size)
{
    EFI_MEMORY_DESCRIPTOR *runtime_map, *final_map;
    UINTN map_size, desc_size, map_key, buff_size;
    UINT32 desc_ver;
    memmap_refs refs{&runtime_map, &map_size, &desc_size, &desc_ver, &map_key, &buff_size};
    EFI_BOOT_SERVICES *bs = system_table->BootServices;

    EFI_STATUS status = read_memory_map(refs);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
        return status;
    }
    const UINTN runtime_capacity = buff_size;

    log_printf(LOG_INFO "Exiting boot services...\n");
    refs.map = &final_map;

    uint32_t tree;
    if (alloc_pages_below(kNewTreeSize, &tree, 0xffffffff) != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Unable to allocate memory for new device tree.\n");
        bs->FreePool(runtime_map);
        return EFI_LOAD_ERROR;
    }

    void *tree_ptr = reinterpret_cast<void *>(static_cast<uintptr_t>(tree));
    if (!rebuild_device_tree(fdt_addr, fdt_size, tree_ptr, cmdline, initrd_addr, initrd_size)) {
        log_printf(LOG_ERROR "ERROR: Unable to construct new device tree.\n");
        free_pages_of(kNewTreeSize, tree);
        bs->FreePool(runtime_map);
        return EFI_LOAD_ERROR;
    }

    uint32_t count = 0;
    runtime_map_context context{runtime_map, &count, tree_ptr, runtime_capacity};
    if (exit_boot_services_with_retry(image_handle, refs, &context, final_memmap_callback) !=
        EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Exit boot services failed.\n");
        free_pages_of(kNewTreeSize, tree);
        bs->FreePool(runtime_map);
        return EFI_LOAD_ERROR;
    }

    // Boot services are gone: nothing is printed or allocated from here on.
    *new_fdt = tree;
    if (no_virtual_map)
        return EFI_SUCCESS;

    const EFI_STATUS mapped = system_table->RuntimeServices->SetVirtualAddressMap(
        count * desc_size, desc_size, desc_ver, runtime_map);
    if (mapped != EFI_SUCCESS)
        clear_virtual_starts(final_map, map_size, desc_size);
    return EFI_SUCCESS;
}
