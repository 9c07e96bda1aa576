// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// PE/COFF entry point: the firmware road of the EFI stub from the system
// table to the hand-over to the start-up code. It returns to the firmware
// only on failure, after releasing what it holds at that point.
#include <libfdt.h>
#include <string.h>

#include "efi/boot_sources/initrd.h"
#include "efi/boot_sources/load_files.h"
#include "efi/boot_sources/rng_seed.h"
#include "efi/boot_sources/secure_boot.h"
#include "efi/cmdline/boot_options.h"
#include "efi/cmdline/load_options.h"
#include "efi/console/log_printf.h"
#include "efi/entry/cpu_state.h"
#include "efi/entry/loader_reentry.h"
#include "efi/entry/system_table.h"
#include "efi/graphics/framebuffer.h"
#include "efi/handover/device_tree.h"
#include "efi/handover/exit_boot_services.h"
#include "efi/handover/tpm_event_log.h"
#include "efi/memory/kernel_placement.h"
#include "efi/memory/mem_reserve_list.h"
#include "efi/memory/memory_services.h"
#include "efi/memory/runtime_globals.h"
#include "uefi/guids.h"
#include "uefi/loaded_image.h"
#include "uefi/properties_tables.h"

namespace {

constexpr uint32_t kNoLimit = 0xffffffff;
// The initial RAM disk ends below the kernel destination rounded down to
// 4 MiB, plus 512 MiB.
constexpr uint32_t kInitrdAlign = 0x400000;
constexpr uint32_t kInitrdReach = 0x20000000;

// What the entry holds once the kernel region is reserved.
struct held_memory {
    char *cmdline;
    framebuffer_record *framebuffer;
    uint32_t reserve_addr;
    uint32_t reserve_size;
};

// Gives back the kernel region, the framebuffer table and the command line,
// and returns status.
EFI_STATUS release_and_return(const held_memory &held, EFI_STATUS status)
{
    free_pages_of(held.reserve_size, held.reserve_addr);
    remove_framebuffer_table(held.framebuffer);
    system_table->BootServices->FreePool(held.cmdline);
    return status;
}

framebuffer_record *prepare_framebuffer()
{
    EFI_GUID gop = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
    UINTN size = 0;
    if (system_table->BootServices->LocateHandle(ByProtocol, &gop, nullptr, &size, nullptr) !=
        EFI_BUFFER_TOO_SMALL)
        return nullptr;
    framebuffer_record *record = create_framebuffer_table();
    if (record != nullptr && setup_framebuffer_info(record, &gop, size) != EFI_SUCCESS) {
        remove_framebuffer_table(record);
        record = nullptr;
    }
    return record;
}

// The firmware can only add reasons against a virtual map, never remove
// the option's "novamap".
void read_firmware_properties()
{
    const auto *properties =
        static_cast<const EFI_PROPERTIES_TABLE *>(find_config_table(EFI_PROPERTIES_TABLE_GUID));
    flat_runtime_mapping =
        properties != nullptr &&
        (static_cast<uint32_t>(properties->MemoryProtectionAttribute) &
         EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA) != 0;

    const auto *rt_properties = static_cast<const EFI_RT_PROPERTIES_TABLE *>(
        find_config_table(EFI_RT_PROPERTIES_TABLE_GUID));
    if (rt_properties != nullptr &&
        (rt_properties->RuntimeServicesSupported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP) == 0)
        no_virtual_map = 1;
}

} // namespace

extern "C" EFI_STATUS loader_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE *table)
{
    system_table = table;
    if (table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE)
        return EFI_INVALID_PARAMETER;

    EFI_STATUS status = check_cpu_and_record_state();
    if (status != EFI_SUCCESS)
        return status;

    EFI_BOOT_SERVICES *bs = table->BootServices;
    EFI_LOADED_IMAGE_PROTOCOL *image;
    EFI_GUID loaded_image_guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
    status = bs->HandleProtocol(image_handle, &loaded_image_guid, reinterpret_cast<void **>(&image));
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to get loaded image protocol\n");
        return status;
    }

    held_memory held{};
    int32_t cmdline_size;
    held.cmdline = load_options_to_cmdline(image, &cmdline_size);
    if (held.cmdline == nullptr) {
        log_printf(LOG_ERROR "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
        return EFI_OUT_OF_RESOURCES;
    }

    status = parse_boot_options(held.cmdline);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to parse options\n");
        bs->FreePool(held.cmdline);
        return status;
    }

    log_printf(LOG_INFO "Booting Orvex Kernel...\n");
    held.framebuffer = prepare_framebuffer();

    uint32_t image_addr;
    status = reserve_kernel_region(&image_addr, &held.reserve_addr, &held.reserve_size);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to relocate kernel\n");
        return release_and_return(held, status);
    }

    publish_tpm_event_log();

    uint32_t fdt_addr = 0, fdt_size = 0;
    bool tree_from_files = false;
    if (secure_boot_state() == secure_boot_disabled) {
        status = load_files_by_option(image, u"dtb=", 8, kNoLimit, kNoLimit, &fdt_addr, &fdt_size);
        if (status != EFI_SUCCESS) {
            log_printf(LOG_ERROR "ERROR: Failed to load device tree!\n");
            return release_and_return(held, status);
        }
        tree_from_files = fdt_addr != 0;
    } else if (strstr(held.cmdline, "dtb=") != nullptr) {
        log_printf(LOG_ERROR "ERROR: Ignoring DTB from command line.\n");
    }

    if (fdt_addr != 0) {
        log_printf(LOG_INFO "Using DTB from command line\n");
    } else {
        fdt_addr = reinterpret_cast<uintptr_t>(tree_from_config_table(&fdt_size));
        if (fdt_addr != 0)
            log_printf(LOG_INFO "Using DTB from configuration table\n");
        else
            log_printf(LOG_INFO "Generating empty DTB\n");
    }

    uint32_t initrd_addr = 0, initrd_size = 0;
    if (!no_initrd) {
        const uint32_t hard_limit = (image_addr & ~(kInitrdAlign - 1)) + kInitrdReach;
        if (load_initrd_from_media_path(image, &initrd_addr, &initrd_size, kNoLimit, hard_limit) !=
            EFI_SUCCESS) {
            log_printf(LOG_ERROR "ERROR: Failed to load initrd!\n");
            initrd_addr = 0;
            initrd_size = 0;
        }
    }

    install_rng_seed_table();
    read_firmware_properties();
    publish_mem_reserve_list();

    uint32_t new_fdt;
    status = finish_tree_and_exit(image_handle, &new_fdt, initrd_addr, initrd_size, held.cmdline,
                                  reinterpret_cast<const void *>(static_cast<uintptr_t>(fdt_addr)),
                                  fdt_size);
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Failed to update FDT and exit boot services\n");
        // The initial RAM disk and a tree loaded from files go first.
        free_pages_of(initrd_size, initrd_addr);
        if (tree_from_files)
            free_pages_of(fdt_size, fdt_addr);
        return release_and_return(held, status);
    }

    record_exit_cpu_state();
    const void *tree = reinterpret_cast<const void *>(static_cast<uintptr_t>(new_fdt));
    loader_reentry(image_addr, tree, fdt_totalsize(tree));
}
