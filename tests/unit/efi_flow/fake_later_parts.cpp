// The stand-ins of fake_later_parts.h. They take memory from the fake
// firmware, so that the tests see what the flow releases.
#include "tests/unit/efi_flow/fake_later_parts.h"

#include <libfdt.h>

#include "efi/load_files.h"
#include "efi/framebuffer.h"
#include "efi/initrd.h"
#include "efi/memory_services.h"
#include "efi/pci_bus_master.h"
#include "efi/rng_seed.h"
#include "efi/system_table.h"
#include "efi/tpm_event_log.h"

LaterParts later_parts;

const EFI_GUID kFakeFramebufferGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

struct framebuffer_record {
    uint8_t bytes[64];
};

framebuffer_record *create_framebuffer_table()
{
    if (!later_parts.framebuffer)
        return nullptr;
    void *record;
    if (system_table->BootServices->AllocatePool(EfiRuntimeServicesData, 64, &record) != EFI_SUCCESS)
        return nullptr;
    EFI_GUID guid = kFakeFramebufferGuid;
    system_table->BootServices->InstallConfigurationTable(&guid, record);
    return static_cast<framebuffer_record *>(record);
}

EFI_STATUS setup_framebuffer_info(framebuffer_record *, EFI_GUID *, uint32_t)
{
    return later_parts.setup_status;
}

void remove_framebuffer_table(framebuffer_record *record)
{
    if (record == nullptr)
        return;
    later_parts.framebuffer_removals++;
    EFI_GUID guid = kFakeFramebufferGuid;
    system_table->BootServices->InstallConfigurationTable(&guid, nullptr);
    system_table->BootServices->FreePool(record);
}

void publish_tpm_event_log()
{
    later_parts.tpm_calls++;
}

secure_boot_mode secure_boot_state()
{
    return later_parts.secure_boot;
}

EFI_STATUS load_files_by_option(EFI_LOADED_IMAGE_PROTOCOL *, const CHAR16 *, uint32_t, uint32_t,
                                uint32_t, uint32_t *addr, uint32_t *size)
{
    later_parts.dtb_loads++;
    if (later_parts.dtb_status != EFI_SUCCESS)
        return later_parts.dtb_status;
    *addr = 0;
    *size = 0;
    if (later_parts.dtb_file_size != 0) {
        const EFI_STATUS status = alloc_pages_below(later_parts.dtb_file_size, addr, 0xffffffff);
        if (status != EFI_SUCCESS)
            return status;
        void *tree = reinterpret_cast<void *>(static_cast<uintptr_t>(*addr));
        fdt_create_empty_tree(tree, later_parts.dtb_file_size);
        fdt_setprop_string(tree, 0, "model", "from a dtb file");
        *size = later_parts.dtb_file_size;
        later_parts.dtb_file_addr = *addr;
    }
    return EFI_SUCCESS;
}

EFI_STATUS load_initrd_from_media_path(EFI_LOADED_IMAGE_PROTOCOL *, uint32_t *addr,
                                       uint32_t *size, uint32_t, uint32_t hard_limit)
{
    later_parts.initrd_loads++;
    later_parts.initrd_hard_limit = hard_limit;
    if (later_parts.initrd_status != EFI_SUCCESS)
        return later_parts.initrd_status;
    *addr = 0;
    *size = 0;
    if (later_parts.initrd_size != 0) {
        const EFI_STATUS status = alloc_pages_below(later_parts.initrd_size, addr, hard_limit);
        if (status != EFI_SUCCESS)
            return status;
        *size = later_parts.initrd_size;
    }
    return EFI_SUCCESS;
}

EFI_STATUS install_rng_seed_table()
{
    later_parts.rng_calls++;
    return EFI_NOT_FOUND;
}

void disable_bridge_bus_mastering()
{
    later_parts.bus_master_calls++;
}
