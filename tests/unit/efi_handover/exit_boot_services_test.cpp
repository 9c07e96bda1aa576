// The kernel's tree, the exit from boot services with its stale-key retry,
// and the virtual address map of the runtime services.
#include <gtest/gtest.h>
#include <libfdt.h>

#include "efi/cmdline/boot_options.h"
#include "efi/handover/exit_boot_services.h"
#include "efi/memory/runtime_globals.h"
#include "tests/unit/efi_fakes/boot_firmware.h"
#include "tests/unit/efi_fakes/stand_in_routines.h"

namespace {

using fake_firmware::console_text_utf8;

uint64_t be_value(const void *tree, const char *name)
{
    int len = 0;
    const auto *p = static_cast<const uint8_t *>(
        fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), name, &len));
    uint64_t v = 0;
    for (int i = 0; p != nullptr && i < len; i++)
        v = v << 8 | p[i];
    return p == nullptr ? ~0ull : v;
}

class ExitBootServicesTest : public ::testing::Test {
protected:
    void SetUp() override { firmware.set_up(); }

    EFI_STATUS finish()
    {
        return finish_tree_and_exit(&firmware.image_handle, &new_fdt, 0, 0, "root=/dev/vda",
                                    firmware.firmware_tree.data(), firmware.firmware_tree.size());
    }
    const void *tree() const { return reinterpret_cast<const void *>(uintptr_t{new_fdt}); }

    // The final map that the tree points to, by its descriptors.
    std::vector<EFI_MEMORY_DESCRIPTOR> final_map() const
    {
        const auto *base = reinterpret_cast<const uint8_t *>(
            static_cast<uintptr_t>(be_value(tree(), "orvex,uefi-mmap-start")));
        const uint64_t size = be_value(tree(), "orvex,uefi-mmap-size");
        const uint64_t desc = be_value(tree(), "orvex,uefi-mmap-desc-size");
        std::vector<EFI_MEMORY_DESCRIPTOR> out;
        for (uint64_t off = 0; off < size; off += desc)
            out.push_back(*reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(base + off));
        return out;
    }

    static const EFI_MEMORY_DESCRIPTOR *find(const std::vector<EFI_MEMORY_DESCRIPTOR> &map,
                                             UINT64 start)
    {
        for (const auto &d : map)
            if (d.PhysicalStart == start)
                return &d;
        return nullptr;
    }

    BootFirmware firmware;
    uint32_t new_fdt = 0;
};

// A normal exit: the tree's memory-map properties locate the final map
// (its size, not its buffer's), its runtime regions carry the virtual
// addresses from 512 MiB, and SetVirtualAddressMap gets exactly them.
TEST_F(ExitBootServicesTest, TreeLocatesTheFinalMapWithItsVirtualAddresses)
{
    ASSERT_EQ(finish(), EFI_SUCCESS);
    EXPECT_TRUE(fake_firmware::boot_services_exited());
    EXPECT_EQ(console_text_utf8(), "EFI stub: Exiting boot services...\n");
    EXPECT_EQ(fdt_check_header(tree()), 0);

    const auto map = final_map();
    EXPECT_EQ(be_value(tree(), "orvex,uefi-mmap-size"), map.size() * 48);
    EXPECT_EQ(be_value(tree(), "orvex,uefi-mmap-desc-size"), 48u);
    EXPECT_EQ(be_value(tree(), "orvex,uefi-mmap-desc-ver"), 1u);
    const auto final_pool = static_cast<uintptr_t>(be_value(tree(), "orvex,uefi-mmap-start"));
    bool pool_found = false;
    for (const auto &p : fake_firmware::live_pools())
        pool_found |= reinterpret_cast<uintptr_t>(p.address) == final_pool && p.size > map.size() * 48;
    EXPECT_TRUE(pool_found) << "the final map is a live pool block with spare room";

    const auto *code = find(map, BootFirmware::kRuntimeCode);
    const auto *data = find(map, BootFirmware::kRuntimeData);
    ASSERT_TRUE(code && data);
    EXPECT_EQ(code->VirtualStart, 0x20000000u);
    EXPECT_EQ(data->VirtualStart, 0x20400000u + 0x3000);

    const auto &calls = fake_firmware::virtual_map_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].map_size, 2 * 48u);
    EXPECT_EQ(calls[0].desc_size, 48u);
    EXPECT_EQ(calls[0].version, 1u);
    ASSERT_EQ(calls[0].descriptors.size(), 2u);
    EXPECT_EQ(calls[0].descriptors[0].VirtualStart, 0x20000000u);
    EXPECT_EQ(calls[0].descriptors[1].PhysicalStart, BootFirmware::kRuntimeData);

    const auto pages = fake_firmware::live_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].start, new_fdt);
    EXPECT_EQ(pages[0].pages, 512u);
}

// A stale key is retried once with a map read into the same buffer, which
// may have grown into the buffer's spare room; a second stale key fails the
// exit and releases the tree and the runtime map but not the final map.
TEST_F(ExitBootServicesTest, StaleKeyRetriedOnce)
{
    // The stale exit appends one runtime page, not on a 2 MiB boundary:
    // after the 4 MiB of code (0x20000000) and the 5 data pages
    // (0x20403000, span 0x8000) the base is 0x20408000, which rounds up to
    // 0x20410000.
    constexpr UINT64 kLatePage = 0x02500000;
    fake_firmware::stale_map_key_on_exit(
        1, {{EfiRuntimeServicesData, kLatePage, 1, EFI_MEMORY_RUNTIME | 0x8}});
    static size_t first_final_map;
    fake_firmware::on_get_memory_map([](unsigned call) {
        if (call == 2)
            first_final_map = fake_firmware::memory_map().size();
    });
    ASSERT_EQ(finish(), EFI_SUCCESS);
    EXPECT_EQ(fake_firmware::call_count("ExitBootServices"), 2u);
    EXPECT_EQ(fake_firmware::call_count("GetMemoryMap"), 3u);
    EXPECT_EQ(fake_firmware::call_count("AllocatePool"), 2u) << "no new buffer for the retry";
    const auto map = final_map();
    EXPECT_EQ(map.size(), first_final_map + 1) << "the retry read the larger map";
    EXPECT_EQ(be_value(tree(), "orvex,uefi-mmap-size"), map.size() * 48);
    EXPECT_EQ(find(map, BootFirmware::kRuntimeCode)->VirtualStart, 0x20000000u);
    ASSERT_TRUE(find(map, kLatePage));
    EXPECT_EQ(find(map, kLatePage)->VirtualStart, 0x20410000u);
    ASSERT_EQ(fake_firmware::virtual_map_calls().size(), 1u);
    ASSERT_EQ(fake_firmware::virtual_map_calls()[0].descriptors.size(), 3u);
    EXPECT_EQ(fake_firmware::virtual_map_calls()[0].descriptors[2].PhysicalStart, kLatePage);

    SetUp();
    fake_firmware::stale_map_key_on_exit(2);
    EXPECT_EQ(finish(), EFI_LOAD_ERROR);
    EXPECT_FALSE(fake_firmware::boot_services_exited());
    EXPECT_EQ(fake_firmware::call_count("ExitBootServices"), 2u);
    EXPECT_NE(console_text_utf8().find("EFI stub: ERROR: Exit boot services failed.\n"),
              std::string::npos);
    EXPECT_TRUE(fake_firmware::live_pages().empty());
    EXPECT_EQ(fake_firmware::live_pools().size(), 1u) << "only the final map stays";
}

// The three ways the runtime regions end up: no virtual map (physical
// addresses, no call), flat mapping (identity, called), refused call
// (VirtualStart 0 in the runtime descriptors only).
TEST_F(ExitBootServicesTest, EachVirtualMapChoiceLeavesItsRuntimeAddresses)
{
    struct Case {
        const char *what;
        uint8_t no_vamap, flat;
        bool refused;
        UINT64 code_virtual;
        size_t calls;
    } cases[] = {
        {"novamap", 1, 0, false, BootFirmware::kRuntimeCode, 0},
        {"flat", 0, 1, false, BootFirmware::kRuntimeCode, 1},
        {"refused", 0, 0, true, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        no_virtual_map = c.no_vamap;
        flat_runtime_mapping = c.flat;
        if (c.refused)
            fake_firmware::fail_call("SetVirtualAddressMap", 1, EFI_UNSUPPORTED);
        ASSERT_EQ(finish(), EFI_SUCCESS);
        const auto map = final_map();
        EXPECT_EQ(find(map, BootFirmware::kRuntimeCode)->VirtualStart, c.code_virtual);
        EXPECT_EQ(find(map, BootFirmware::kImageBase)->VirtualStart, 0u);
        EXPECT_EQ(fake_firmware::call_count("SetVirtualAddressMap"), c.calls);
        if (c.flat) {
            ASSERT_EQ(fake_firmware::virtual_map_calls().size(), 1u);
            for (const auto &d : fake_firmware::virtual_map_calls()[0].descriptors)
                EXPECT_EQ(d.VirtualStart, d.PhysicalStart);
        }
    }
}

// Without runtime regions SetVirtualAddressMap is still called, with size 0.
TEST_F(ExitBootServicesTest, VirtualMapSetEvenWithoutRuntimeRegions)
{
    auto regions = fake_firmware::memory_map();
    std::vector<fake_firmware::Region> kept;
    for (const auto &r : regions)
        if ((r.attribute & EFI_MEMORY_RUNTIME) == 0)
            kept.push_back(r);
    fake_firmware::set_memory_map(kept);
    ASSERT_EQ(finish(), EFI_SUCCESS);
    ASSERT_EQ(fake_firmware::virtual_map_calls().size(), 1u);
    EXPECT_EQ(fake_firmware::virtual_map_calls()[0].map_size, 0u);
}

// Each failure before the exit: its message, its status, and nothing held.
TEST_F(ExitBootServicesTest, FailuresBeforeTheExitReturnTheirStatusAndHoldNothing)
{
    struct Case {
        const char *service;
        unsigned nth;
        EFI_STATUS status; // injected EFI_OUT_OF_RESOURCES comes back as this
        const char *message;
        size_t pools_left;
    } cases[] = {
        {"AllocatePool", 1, EFI_OUT_OF_RESOURCES, "ERROR: Unable to retrieve UEFI memory map.\n", 0},
        {"GetMemoryMap", 1, EFI_OUT_OF_RESOURCES, "ERROR: Unable to retrieve UEFI memory map.\n", 0},
        {"AllocatePages", 1, EFI_LOAD_ERROR, "ERROR: Unable to allocate memory for new device tree.\n", 0},
        {"AllocatePool", 2, EFI_LOAD_ERROR, "ERROR: Exit boot services failed.\n", 0},
        {"GetMemoryMap", 2, EFI_LOAD_ERROR, "ERROR: Exit boot services failed.\n", 0},
        {"ExitBootServices", 1, EFI_LOAD_ERROR, "ERROR: Exit boot services failed.\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.service << " " << c.nth);
        SetUp();
        fake_firmware::fail_call(c.service, c.nth, EFI_OUT_OF_RESOURCES);
        EXPECT_EQ(finish(), c.status);
        EXPECT_NE(console_text_utf8().find(std::string("EFI stub: ") + c.message), std::string::npos)
            << console_text_utf8();
        EXPECT_TRUE(fake_firmware::live_pages().empty());
        EXPECT_EQ(fake_firmware::live_pools().size(), c.pools_left);
        EXPECT_FALSE(fake_firmware::boot_services_exited());
    }

    SetUp();
    std::vector<uint8_t> bad = firmware.firmware_tree;
    bad[0] = 0;
    EXPECT_EQ(finish_tree_and_exit(&firmware.image_handle, &new_fdt, 0, 0, "x", bad.data(), 0),
              EFI_LOAD_ERROR);
    EXPECT_EQ(console_text_utf8(),
              "EFI stub: Exiting boot services...\n"
              "EFI stub: ERROR: Device Tree header not valid!\n"
              "EFI stub: ERROR: Unable to construct new device tree.\n");
    EXPECT_TRUE(fake_firmware::live_pages().empty());
    EXPECT_TRUE(fake_firmware::live_pools().empty());
}

// Runtime descriptors of the final map that would overrun the runtime map
// stop the exit before ExitBootServices is called.
TEST_F(ExitBootServicesTest, RuntimeMapOverflowRefusesTheExit)
{
    fake_firmware::on_get_memory_map([](unsigned call) {
        if (call == 2)
            for (UINT64 i = 0; i < 40; i++)
                fake_firmware::add_region(fake_firmware::Region{
                    EfiRuntimeServicesData, 0x03000000 + i * 0x10000, 1, EFI_MEMORY_RUNTIME});
    });
    EXPECT_EQ(finish(), EFI_LOAD_ERROR);
    EXPECT_EQ(fake_firmware::call_count("ExitBootServices"), 0u);
    EXPECT_TRUE(fake_firmware::live_pages().empty());
    EXPECT_TRUE(fake_firmware::live_pools().empty());
}

// "disable_early_pci_dma" stops bus mastering before the final map.
TEST_F(ExitBootServicesTest, BusMasteringStoppedOnRequest)
{
    ASSERT_EQ(finish(), EFI_SUCCESS);
    EXPECT_EQ(stand_ins.bus_master_calls, 0u);
    SetUp();
    early_pci_dma_off = 1;
    ASSERT_EQ(finish(), EFI_SUCCESS);
    EXPECT_EQ(stand_ins.bus_master_calls, 1u);
}

// A map read again after a stale key with a descriptor size that cannot be
// walked ends the exit instead of looping over it.
TEST_F(ExitBootServicesTest, RetriedMapWithUnusableDescriptors)
{
    fake_firmware::stale_map_key_on_exit(1);
    fake_firmware::on_get_memory_map([](unsigned call) {
        if (call == 3)
            fake_firmware::set_descriptor_size(0);
    });
    EXPECT_EQ(finish(), EFI_LOAD_ERROR);
    EXPECT_EQ(fake_firmware::call_count("ExitBootServices"), 1u);
    EXPECT_NE(console_text_utf8().find("EFI stub: ERROR: Exit boot services failed.\n"),
              std::string::npos);
}

} // namespace
