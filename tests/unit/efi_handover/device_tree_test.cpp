// The device tree rebuilt for the kernel, with real libfdt, and the
// firmware's tree from the configuration table.
#include <gtest/gtest.h>
#include <libfdt.h>

#include <cstring>

#include "efi/entry/system_table.h"
#include "efi/handover/device_tree.h"
#include "tests/unit/efi_fakes/boot_firmware.h"
#include "uefi/guids.h"

namespace {

using fake_firmware::console_text_utf8;

std::vector<uint8_t> bytes_of(const void *tree, int node, const char *name)
{
    int len = 0;
    const auto *p = static_cast<const uint8_t *>(fdt_getprop(tree, node, name, &len));
    if (p == nullptr)
        return {};
    return std::vector<uint8_t>(p, p + len);
}

std::vector<uint8_t> be64(uint64_t v)
{
    std::vector<uint8_t> out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
    return out;
}

std::vector<uint8_t> be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

class DeviceTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_stub_and_boot_services();
        new_tree.assign(kNewTreeSize, 0);
    }

    // An old tree with a "/chosen" holding bootargs and another property,
    // initrd properties, and two memory reservations.
    std::vector<uint8_t> old_tree()
    {
        std::vector<uint8_t> t(8192);
        void *fdt = t.data();
        EXPECT_EQ(fdt_create_empty_tree(fdt, t.size()), 0);
        const int chosen = fdt_add_subnode(fdt, 0, "chosen");
        EXPECT_EQ(fdt_setprop_string(fdt, chosen, "bootargs", "old args"), 0);
        EXPECT_EQ(fdt_setprop_string(fdt, chosen, "stdout-path", "serial0"), 0);
        EXPECT_EQ(fdt_setprop_u64(fdt, chosen, "orvex,initrd-start", 0x1000), 0);
        EXPECT_EQ(fdt_add_mem_rsv(fdt, 0x48000000, 0x1000), 0);
        EXPECT_EQ(fdt_add_mem_rsv(fdt, 0x49000000, 0x2000), 0);
        EXPECT_EQ(fdt_pack(fdt), 0);
        t.resize(fdt_totalsize(fdt));
        return t;
    }

    int chosen() { return fdt_path_offset(new_tree.data(), "/chosen"); }
    std::vector<uint8_t> prop(const char *name) { return bytes_of(new_tree.data(), chosen(), name); }

    std::vector<uint8_t> new_tree;
};

// Without an old tree the kernel gets an empty tree with 2-cell root
// addresses and a "/chosen" holding the command line, the system table and
// the four memory-map placeholders; the tree is packed.
TEST_F(DeviceTreeTest, EmptyTreeGetsChosen)
{
    ASSERT_TRUE(rebuild_device_tree(nullptr, 0, new_tree.data(), "root=/dev/vda quiet", 0, 0));
    const void *fdt = new_tree.data();
    EXPECT_EQ(fdt_check_header(fdt), 0);
    EXPECT_EQ(bytes_of(fdt, 0, "#address-cells"), be32(2));
    EXPECT_EQ(bytes_of(fdt, 0, "#size-cells"), be32(2));
    ASSERT_GE(chosen(), 0);
    const char args[] = "root=/dev/vda quiet";
    EXPECT_EQ(prop("bootargs"), std::vector<uint8_t>(args, args + sizeof args));
    EXPECT_EQ(prop("orvex,uefi-system-table"), be64(reinterpret_cast<uintptr_t>(system_table)));
    EXPECT_EQ(prop("orvex,uefi-mmap-start"), std::vector<uint8_t>(8, 0xff));
    EXPECT_EQ(prop("orvex,uefi-mmap-size"), std::vector<uint8_t>(4, 0xff));
    EXPECT_EQ(prop("orvex,uefi-mmap-desc-size"), std::vector<uint8_t>(4, 0xff));
    EXPECT_EQ(prop("orvex,uefi-mmap-desc-ver"), std::vector<uint8_t>(4, 0xff));
    EXPECT_TRUE(prop("orvex,initrd-start").empty());
    EXPECT_LT(fdt_totalsize(fdt), 1024u) << "packed";
}

// An old tree's "/chosen" is reused: its other properties stay, bootargs is
// replaced only by a non-empty command line, and no reservation remains.
TEST_F(DeviceTreeTest, OldChosenIsReused)
{
    struct Case {
        const char *cmdline;
        const char *bootargs;
    } cases[] = {{"new args", "new args"}, {"", "old args"}, {nullptr, "old args"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bootargs);
        SetUp();
        const std::vector<uint8_t> old = old_tree();
        ASSERT_TRUE(rebuild_device_tree(old.data(), old.size(), new_tree.data(), c.cmdline, 0, 0));
        EXPECT_EQ(fdt_num_mem_rsv(new_tree.data()), 0);
        EXPECT_STREQ(reinterpret_cast<const char *>(prop("bootargs").data()), c.bootargs);
        EXPECT_STREQ(reinterpret_cast<const char *>(prop("stdout-path").data()), "serial0");
        EXPECT_EQ(prop("orvex,initrd-start"), be64(0x1000)) << "not written without an initrd";
        EXPECT_EQ(prop("orvex,uefi-mmap-start"), std::vector<uint8_t>(8, 0xff));
    }
}

// The initial RAM disk range is written only for a non-zero size.
TEST_F(DeviceTreeTest, InitrdRangeWrittenOnlyForANonZeroSize)
{
    ASSERT_TRUE(rebuild_device_tree(nullptr, 0, new_tree.data(), "x", 0x10000000, 0x800000));
    EXPECT_EQ(prop("orvex,initrd-start"), (std::vector<uint8_t>{0, 0, 0, 0, 0x10, 0, 0, 0}));
    EXPECT_EQ(prop("orvex,initrd-end"), (std::vector<uint8_t>{0, 0, 0, 0, 0x10, 0x80, 0, 0}));

    SetUp();
    ASSERT_TRUE(rebuild_device_tree(nullptr, 0, new_tree.data(), "x", 0x10000000, 0));
    EXPECT_TRUE(prop("orvex,initrd-start").empty());
    EXPECT_TRUE(prop("orvex,initrd-end").empty());
}

// Unsound old trees fail with their own message; a size of 0 skips the
// truncation test; a tree too big for 2 MiB fails without a message.
TEST_F(DeviceTreeTest, UnsoundOldTreesFailWithTheirOwnMessage)
{
    std::vector<uint8_t> big(kNewTreeSize + 0x1000);
    ASSERT_EQ(fdt_create_empty_tree(big.data(), big.size()), 0);
    void *blob;
    ASSERT_EQ(fdt_setprop_placeholder(big.data(), 0, "blob", kNewTreeSize, &blob), 0);

    std::vector<uint8_t> old = old_tree();
    std::vector<uint8_t> garbage = old;
    garbage[0] ^= 1;
    struct Case {
        const char *what;
        const void *tree;
        uint32_t size;
        bool ok;
        const char *message;
    } cases[] = {
        {"truncated by one byte", old.data(), uint32_t(old.size() - 1), false,
         "EFI stub: ERROR: Truncated device tree! foo!\n"},
        {"size 0 is not checked", old.data(), 0, true, ""},
        {"exact size", old.data(), uint32_t(old.size()), true, ""},
        {"bad magic", garbage.data(), uint32_t(garbage.size()), false,
         "EFI stub: ERROR: Device Tree header not valid!\n"},
        {"does not fit 2 MiB", big.data(), uint32_t(big.size()), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        EXPECT_EQ(rebuild_device_tree(c.tree, c.size, new_tree.data(), "x", 0, 0), c.ok);
        EXPECT_EQ(console_text_utf8(), c.message);
    }
}

// The firmware's tree is taken only with a sound header.
TEST_F(DeviceTreeTest, FirmwareTreeTakenOnlyWithASoundHeader)
{
    uint32_t size = 77;
    EXPECT_EQ(tree_from_config_table(&size), nullptr);
    EXPECT_EQ(console_text_utf8(), "");
    EXPECT_EQ(size, 77u);

    std::vector<uint8_t> old = old_tree();
    fake_firmware::add_config_table(EFI_DTB_TABLE_GUID, old.data());
    EXPECT_EQ(tree_from_config_table(&size), old.data());
    EXPECT_EQ(size, old.size());

    old[3] = 0;
    size = 77;
    EXPECT_EQ(tree_from_config_table(&size), nullptr);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(console_text_utf8(),
              "EFI stub: ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
}

// The memory-map slots are filled in place: the packed size stays and the
// values are the map's address and shape.
TEST_F(DeviceTreeTest, MemoryMapSlotsFilledInPlace)
{
    ASSERT_TRUE(rebuild_device_tree(nullptr, 0, new_tree.data(), "x", 0, 0));
    const uint32_t packed = fdt_totalsize(new_tree.data());
    const auto *map = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(uintptr_t{0x4567a000});
    ASSERT_EQ(patch_memmap_properties(new_tree.data(), map, 0x960, 48, 1), EFI_SUCCESS);
    EXPECT_EQ(fdt_totalsize(new_tree.data()), packed);
    EXPECT_EQ(prop("orvex,uefi-mmap-start"), (std::vector<uint8_t>{0, 0, 0, 0, 0x45, 0x67, 0xa0, 0}));
    EXPECT_EQ(prop("orvex,uefi-mmap-size"), be32(0x960));
    EXPECT_EQ(prop("orvex,uefi-mmap-desc-size"), be32(48));
    EXPECT_EQ(prop("orvex,uefi-mmap-desc-ver"), be32(1));

    // A tree without "/chosen", or without the slots, is refused.
    std::vector<uint8_t> bare(4096);
    ASSERT_EQ(fdt_create_empty_tree(bare.data(), bare.size()), 0);
    EXPECT_EQ(patch_memmap_properties(bare.data(), map, 0x960, 48, 1), EFI_LOAD_ERROR);
    ASSERT_GE(fdt_add_subnode(bare.data(), 0, "chosen"), 0);
    EXPECT_EQ(patch_memmap_properties(bare.data(), map, 0x960, 48, 1), EFI_LOAD_ERROR);
}

} // namespace
