// The stand-ins of stand_in_routines.h. They take memory from the fake
// firmware, so that the tests see what the flow releases.
#include "tests/unit/efi_fakes/stand_in_routines.h"

#include <libfdt.h>

#include "efi/boot_sources/initrd.h"
#include "efi/boot_sources/load_files.h"
#include "efi/boot_sources/rng_seed.h"
#include "efi/entry/system_table.h"
#include "efi/graphics/framebuffer.h"
#include "efi/handover/pci_bus_master.h"
#include "efi/handover/tpm_event_log.h"
#include "efi/memory/memory_services.h"

// Replaces routines around the boot flow with ones steered by one global, stand_ins: a test sets
// statuses and sizes before the boot, and the routines follow them and write back counts, limits
// and addresses to check afterwards. The framebuffer routines reach the firmware through the
// stub's own system_table, which must be set before they run.
StandInRoutines stand_ins;

const EFI_GUID kFakeFramebufferGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

framebuffer_record *create_framebuffer_table()
{
    if (!stand_ins.framebuffer)
        return nullptr;
    void *record;
    if (system_table->BootServices->AllocatePool(EfiRuntimeServicesData, sizeof(framebuffer_record),
                                                 &record) != EFI_SUCCESS)
        return nullptr;
    system_table->BootServices->InstallConfigurationTable(&kFakeFramebufferGuid, record);
    return static_cast<framebuffer_record *>(record);
}

EFI_STATUS setup_framebuffer_info(framebuffer_record *, EFI_GUID *, uint32_t)
{
    return stand_ins.setup_status;
}

void remove_framebuffer_table(framebuffer_record *record)
{
    // Null returns ahead of the counter, so only real removals are counted.
    if (record == nullptr)
        return;
    stand_ins.framebuffer_removals++;
    // Installing null deletes the table entry; doing so before the free keeps the table from
    // pointing at released memory.
    system_table->BootServices->InstallConfigurationTable(&kFakeFramebufferGuid, nullptr);
    system_table->BootServices->FreePool(record);
}

void publish_tpm_event_log()
{
    stand_ins.tpm_calls++;
}

secure_boot_mode secure_boot_state()
{
    return stand_ins.secure_boot;
}

EFI_STATUS load_files_by_option(EFI_LOADED_IMAGE_PROTOCOL *, const CHAR16 *, uint32_t, uint32_t,
                                uint32_t, uint32_t *addr, uint32_t *size)
{
    // Counted before the status is looked at, so a load told to fail still shows up.
    stand_ins.dtb_loads++;
    if (stand_ins.dtb_status != EFI_SUCCESS)
        return stand_ins.dtb_status;
    *addr = 0;
    *size = 0;
    // A size of 0 is a successful load that found no file: address and size stay 0, and the boot
    // falls back to the firmware's tree.
    if (stand_ins.dtb_file_size != 0) {
        const EFI_STATUS status = alloc_pages_below(stand_ins.dtb_file_size, addr, 0xffffffff);
        if (status != EFI_SUCCESS)
            return status;
        void *tree = reinterpret_cast<void *>(static_cast<uintptr_t>(*addr));
        fdt_create_empty_tree(tree, stand_ins.dtb_file_size);
        // Marks the tree, so that a test can tell from the one handed over that it came from here.
        fdt_setprop_string(tree, 0, "model", "from a dtb file");
        *size = stand_ins.dtb_file_size;
        stand_ins.dtb_file_addr = *addr;
    }
    return EFI_SUCCESS;
}

EFI_STATUS load_initrd_from_media_path(EFI_LOADED_IMAGE_PROTOCOL *, uint32_t *addr,
                                       uint32_t *size, uint32_t, uint32_t hard_limit)
{
    stand_ins.initrd_loads++;
    stand_ins.initrd_hard_limit = hard_limit;
    if (stand_ins.initrd_status != EFI_SUCCESS)
        return stand_ins.initrd_status;
    *addr = 0;
    *size = 0;
    if (stand_ins.initrd_size != 0) {
        // Only the pages are taken; nothing is written to them.
        const EFI_STATUS status = alloc_pages_below(stand_ins.initrd_size, addr, hard_limit);
        if (status != EFI_SUCCESS)
            return status;
        *size = stand_ins.initrd_size;
    }
    return EFI_SUCCESS;
}

EFI_STATUS install_rng_seed_table()
{
    stand_ins.rng_calls++;
    // A fixed failure that a boot gets past: the normal one still hands over.
    return EFI_NOT_FOUND;
}

void disable_bridge_bus_mastering()
{
    stand_ins.bus_master_calls++;
}
