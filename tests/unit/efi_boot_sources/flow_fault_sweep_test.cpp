// The whole boot flow with a random seed, Secure Boot variables absent, a
// "dtb=" file on the boot volume and an initrd from Load File 2: every
// firmware call of a normal boot, made to fail once, leaves no file open,
// no pages but the kernel's and no pool block beyond the installed tables
// and those a normal boot hands over.
#include <gtest/gtest.h>
#include <libfdt.h>

#include <map>

#include "efi/boot_sources/initrd.h"
#include "efi/boot_sources/rng_seed.h"
#include "tests/unit/efi_boot_sources/boot_media_fixture.h"
#include "tests/unit/efi_fakes/boot_firmware.h"

namespace {

// The provider sits on the path that the stub asks for.
const std::vector<uint8_t> kMediaPath(reinterpret_cast<const uint8_t *>(&initrd_media_path),
                                      reinterpret_cast<const uint8_t *>(&initrd_media_path + 1));
constexpr uint32_t kInitrdBytes = 20000;

const char *const kServices[] = {
    "AllocatePool", "FreePool",  "AllocatePages",   "FreePages", "GetMemoryMap",
    "HandleProtocol", "LocateHandle", "InstallConfigurationTable", "ExitBootServices",
    "SetVirtualAddressMap", "LocateProtocol", "GetRNG", "GetVariable", "LocateDevicePath",
    "LoadFile", "OpenVolume", "Open", "GetInfo", "Read", "Close"};

// The standard boot firmware with the boot media of this group.
struct MediaFirmware {
    void set_up()
    {
        firmware.set_up(u"console=ttyAMA0 dtb=/dtbs/board.dtb");
        fake_firmware::install_boot_media();
        firmware.loaded_image.DeviceHandle = &device;
        fake_firmware::add_volume(&device);
        fake_firmware::add_file(u"dtbs\\board.dtb", board_tree());
        fake_firmware::install_rng();
        fake_firmware::add_initrd_provider(&initrd_handle, kMediaPath,
                                           {pattern(kInitrdBytes, 5)});
    }

    static std::vector<uint8_t> board_tree()
    {
        std::vector<uint8_t> tree(2048);
        fdt_create_empty_tree(tree.data(), tree.size());
        fdt_setprop_string(tree.data(), 0, "orvex,test-marker", "from the boot volume");
        fdt_pack(tree.data());
        tree.resize(fdt_totalsize(tree.data()));
        return tree;
    }

    BootFirmware firmware;
    char device = 0;
    char initrd_handle = 0;
};

UINT64 pages_left()
{
    UINT64 total = 0;
    for (const auto &range : fake_firmware::live_pages())
        total += range.pages;
    return total;
}

// Pool blocks that no configuration table names.
size_t unnamed_pools()
{
    size_t count = 0;
    const EFI_SYSTEM_TABLE &st = fake_firmware::tables();
    for (const auto &block : fake_firmware::live_pools()) {
        bool named = false;
        for (UINTN i = 0; i < st.NumberOfTableEntries; i++)
            named = named || st.ConfigurationTable[i].VendorTable == block.address;
        count += !named;
    }
    return count;
}

// The pages of the "dtb=" file, kept for the kernel when its tree is used.
UINT64 file_pages_in(const void *tree)
{
    return fdt_getprop(tree, 0, "orvex,test-marker", nullptr) != nullptr ? 1 : 0;
}

UINT64 initrd_pages_in(const void *tree)
{
    const int chosen = fdt_path_offset(tree, "/chosen");
    int length;
    const void *start = fdt_getprop(tree, chosen, "orvex,initrd-start", &length);
    const void *end = fdt_getprop(tree, chosen, "orvex,initrd-end", &length);
    if (start == nullptr || end == nullptr)
        return 0;
    const uint64_t bytes = fdt64_ld(static_cast<const fdt64_t *>(end)) -
                           fdt64_ld(static_cast<const fdt64_t *>(start));
    return (bytes + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE;
}

// A normal boot uses all four sources: the file's tree, the initrd and a
// seed table reach the kernel.
TEST(FlowWithBootMedia, NormalBootUsesEverySource)
{
    MediaFirmware media;
    media.set_up();
    const EntryResult r = media.firmware.boot();
    ASSERT_TRUE(r.reentered) << console_text_utf8();
    const void *tree = r.reentry.tree;
    EXPECT_NE(fdt_getprop(tree, 0, "orvex,test-marker", nullptr), nullptr);
    EXPECT_EQ(initrd_pages_in(tree), (kInitrdBytes + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE);
    const auto *seed = static_cast<const rng_seed_record *>(
        fake_firmware::config_table(ORVEX_EFI_RNG_SEED_TABLE_GUID));
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->size, 32u);
    EXPECT_EQ(fake_firmware::open_handles(), 0u);
    const std::string console = console_text_utf8();
    EXPECT_NE(console.find("EFI stub: Using DTB from command line\n"), std::string::npos);
    EXPECT_NE(
        console.find("EFI stub: Loaded initrd from ORVEX_EFI_INITRD_MEDIA_GUID device path\n"),
        std::string::npos);
}

TEST(FlowWithBootMedia, EveryCallFailsOnceWithoutLeaks)
{
    MediaFirmware clean;
    clean.set_up();
    const EntryResult normal = clean.firmware.boot();
    ASSERT_TRUE(normal.reentered) << console_text_utf8();
    ASSERT_EQ(file_pages_in(normal.reentry.tree), 1u);
    const UINT64 boot_pages =
        pages_left() - initrd_pages_in(normal.reentry.tree) - file_pages_in(normal.reentry.tree);
    const size_t boot_unnamed = unnamed_pools();
    std::map<std::string, unsigned> calls;
    for (const char *service : kServices)
        calls[service] = fake_firmware::call_count(service);

    for (const auto &[service, count] : calls) {
        for (unsigned nth = 1; nth <= count; nth++) {
            SCOPED_TRACE(service + " #" + std::to_string(nth));
            MediaFirmware media;
            media.set_up();
            fake_firmware::fail_call(service, nth, EFI_OUT_OF_RESOURCES);

            const EntryResult r = media.firmware.boot();

            EXPECT_EQ(fake_firmware::open_handles(), 0u);
            // A release that the firmware refused, a memory-reservation
            // header that was not installed, and the final map once
            // ExitBootServices was called stay allocated.
            const size_t may_stay = service == "FreePool" ||
                                    service == "InstallConfigurationTable" ||
                                    service == "ExitBootServices";
            if (r.reentered) {
                if (service != "FreePages") {
                    EXPECT_EQ(pages_left(), boot_pages + initrd_pages_in(r.reentry.tree) +
                                                file_pages_in(r.reentry.tree));
                }
                EXPECT_LE(unnamed_pools(), boot_unnamed + may_stay);
            } else {
                if (service != "FreePages") {
                    EXPECT_EQ(pages_left(), 0u);
                }
                EXPECT_LE(unnamed_pools(), may_stay);
            }
        }
    }
}

} // namespace
