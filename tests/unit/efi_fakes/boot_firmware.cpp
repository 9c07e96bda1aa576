// The standard fake firmware of the boot-flow tests.
#include "tests/unit/efi_fakes/boot_firmware.h"

#include <gtest/gtest.h>
#include <libfdt.h>

#include "efi/cmdline/boot_options.h"
#include "efi/cmdline/video_option.h"
#include "efi/console/log_printf.h"
#include "efi/entry/cpu_state.h"
#include "efi/entry/system_table.h"
#include "efi/memory/runtime_globals.h"
#include "tests/unit/efi_fakes/fake_cpu.h"
#include "uefi/guids.h"

// Builds the starting state of a boot test with nothing carried over: stub globals first, then
// fresh boot services, then a memory map, the loaded-image protocol and a device tree registered
// with those services. The fake firmware is handed pointers into the BootFirmware object, so the
// object and its buffers must outlive boot(), which passes the same handle and system table on to
// the entry point.
void reset_stub_globals()
{
    log_threshold = 7;
    no_initrd = 0;
    no_virtual_map = 0;
    early_pci_dma_off = 0;
    flat_runtime_mapping = 0;
    runtime_virt_base = 0x20000000;
    cpu_state = nullptr;
    system_table = nullptr;
    video_request = {};
    fake_cpu = kSvcCpu;
    fake_kernel_footprint = kLargestFittingFootprint;
}

EFI_SYSTEM_TABLE *reset_stub_and_boot_services()
{
    reset_stub_globals();
    return fake_firmware::reset_boot_services();
}

void BootFirmware::set_up(const std::u16string &load_options)
{
    arena = fake_firmware::backed_memory(kArenaBytes);
    // The map below lists the arena last, as its highest region, so it must start above the fake
    // runtime data at 0x02403000, here by more than 0x100000 bytes.
    ASSERT_TRUE(arena > kRuntimeData + 0x100000) << "the real memory overlaps the fake regions";

    st = reset_stub_and_boot_services();

    using fake_firmware::Region;
    constexpr UINT64 kRuntime = EFI_MEMORY_RUNTIME | 0x8;
    fake_firmware::set_memory_map({
        Region{EfiLoaderCode, kImageBase, kImagePages, 0x8},
        Region{EfiConventionalMemory, kImageEnd, kPagesAfterImage, 0x8},
        Region{EfiRuntimeServicesCode, kRuntimeCode, 1024, kRuntime},
        Region{EfiRuntimeServicesData, kRuntimeData, 5, kRuntime},
        Region{EfiConventionalMemory, arena, kArenaBytes / 0x1000, 0x8},
    });

    options = load_options;
    loaded_image = EFI_LOADED_IMAGE_PROTOCOL{};
    loaded_image.LoadOptions = options.data();
    // A byte count without a terminator: the eight characters of "noinitrd" give 16.
    loaded_image.LoadOptionsSize = options.size() * 2;
    fake_firmware::add_protocol(&image_handle, EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded_image);

    // A firmware tree with a memory node, a "/chosen" and one reservation.
    firmware_tree.assign(4096, 0);
    void *fdt = firmware_tree.data();
    ASSERT_EQ(fdt_create_empty_tree(fdt, firmware_tree.size()), 0);
    const int memory = fdt_add_subnode(fdt, 0, "memory@40000000");
    ASSERT_GE(memory, 0);
    ASSERT_EQ(fdt_setprop_string(fdt, memory, "device_type", "memory"), 0);
    // Added only once the memory node is complete, because inserting a node can shift the offsets
    // that libfdt returned earlier.
    const int chosen = fdt_add_subnode(fdt, 0, "chosen");
    ASSERT_GE(chosen, 0);
    ASSERT_EQ(fdt_setprop_string(fdt, chosen, "stdout-path", "/pl011@9000000"), 0);
    ASSERT_EQ(fdt_add_mem_rsv(fdt, 0x48000000, 0x100000), 0);
    ASSERT_EQ(fdt_pack(fdt), 0);
    fake_firmware::add_config_table(EFI_DTB_TABLE_GUID, fdt);
}

EntryResult BootFirmware::boot()
{
    return run_loader_entry(&image_handle, st);
}
