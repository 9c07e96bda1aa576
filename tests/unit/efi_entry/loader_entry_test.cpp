// The boot flow of the entry point: its order, its messages, each failure
// return with what it releases and returns, and what a boot leaves for the
// kernel.
#include <gtest/gtest.h>
#include <libfdt.h>

#include <algorithm>
#include <cstring>

#include "efi/cmdline/boot_options.h"
#include "efi/entry/cpu_state.h"
#include "efi/memory/mem_reserve_list.h"
#include "efi/memory/runtime_globals.h"
#include "tests/unit/efi_fakes/boot_firmware.h"
#include "tests/unit/efi_fakes/fake_cpu.h"
#include "tests/unit/efi_fakes/stand_in_routines.h"
#include "uefi/guids.h"
#include "uefi/properties_tables.h"

namespace {

using fake_firmware::console_text_utf8;

std::string chosen_string(const void *tree, const char *name)
{
    const char *p = static_cast<const char *>(
        fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), name, nullptr));
    return p == nullptr ? "<none>" : p;
}

bool has_chosen_prop(const void *tree, const char *name)
{
    return fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), name, nullptr) != nullptr;
}

std::vector<UINTN> pool_sizes()
{
    std::vector<UINTN> sizes;
    for (const auto &p : fake_firmware::live_pools())
        sizes.push_back(p.size);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class LoaderEntryTest : public ::testing::Test {
protected:
    // The standard firmware, and the stand-ins back to their defaults.
    void SetUp() override
    {
        stand_ins = StandInRoutines{};
        firmware.set_up();
    }

    void set_up(const std::u16string &options)
    {
        stand_ins = StandInRoutines{};
        firmware.set_up(options);
    }

    const void *tree_of(const EntryResult &r) { return r.reentry.tree; }

    BootFirmware firmware;
};

// A normal boot ends in the re-entry point with the kernel destination and
// the new tree's packed size; the kernel's memory and tables stay.
TEST_F(LoaderEntryTest, NormalBootHandsOver)
{
    const EntryResult r = firmware.boot();
    ASSERT_TRUE(r.reentered) << std::hex << r.status << "\n" << console_text_utf8();
    EXPECT_EQ(console_text_utf8(),
              "EFI stub: Entering in SVC mode with MMU enabled\n"
              "EFI stub: Booting Orvex Kernel...\n"
              "EFI stub: Using DTB from configuration table\n"
              "EFI stub: Exiting boot services...\n");
    EXPECT_TRUE(fake_firmware::boot_services_exited());

    // The first 34 MiB of the real memory hold the kernel region.
    EXPECT_EQ(r.reentry.destination, firmware.arena + 0x8000);
    const void *tree = tree_of(r);
    EXPECT_EQ(fdt_check_header(tree), 0);
    EXPECT_EQ(r.reentry.tree_size, fdt_totalsize(tree));
    EXPECT_NE(r.reentry.tree_size, firmware.firmware_tree.size());
    EXPECT_EQ(chosen_string(tree, "bootargs"), "console=ttyAMA0 root=/dev/vda");
    EXPECT_EQ(chosen_string(tree, "stdout-path"), "/pl011@9000000");
    EXPECT_EQ(fdt_num_mem_rsv(tree), 0);
    EXPECT_GE(fdt_path_offset(tree, "/memory@40000000"), 0);

    // Kernel region and tree stay allocated, nothing else.
    const auto pages = fake_firmware::live_pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].start, firmware.arena + 0x3000);
    EXPECT_EQ(pages[0].pages, 0x2000u);
    EXPECT_EQ(pages[1].start, reinterpret_cast<uintptr_t>(tree));
    EXPECT_EQ(pages[1].pages, 512u);

    // CPU record, memory-reservation header, command line, runtime and
    // final maps.
    EXPECT_EQ(pool_sizes().size(), 5u);
    auto *record = static_cast<cpu_state_record *>(
        fake_firmware::config_table(ORVEX_EFI_CPU_STATE_TABLE_GUID));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->cpsr_at_entry, kSvcCpu.cpsr);
    EXPECT_EQ(record->cpsr_at_exit, kSvcCpu.cpsr);
    EXPECT_EQ(record->sctlr_at_exit, kSvcCpu.sctlr);
    auto *reserve = static_cast<mem_reserve_list_header *>(
        fake_firmware::config_table(ORVEX_EFI_MEM_RESERVE_LIST_GUID));
    ASSERT_NE(reserve, nullptr);
    const mem_reserve_list_header empty{0, 0, 0};
    EXPECT_EQ(std::memcmp(reserve, &empty, sizeof empty), 0);
}

// The decompressor heap lies inside the pages that the firmware allocated
// for the image (SizeOfImage covers it): no page that the stub asks for
// or is given lies in the image or in the heap's size after it, and the
// boot succeeds whether the pages after the image are free or already the
// firmware's own (a firmware that allocates from the top of memory down).
struct PageRequest {
    UINT64 start; // the address asked for, or the pages given
    UINT64 pages;
    EFI_STATUS status;
};
std::vector<PageRequest> page_requests;
EFI_ALLOCATE_PAGES fake_allocate_pages;

EFI_STATUS EFIAPI recording_allocate_pages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type,
                                           UINTN pages, EFI_PHYSICAL_ADDRESS *memory)
{
    const UINT64 asked = *memory;
    const EFI_STATUS status = fake_allocate_pages(type, memory_type, pages, memory);
    if (status == EFI_SUCCESS || type == AllocateAddress)
        page_requests.push_back({status == EFI_SUCCESS ? *memory : asked, pages, status});
    return status;
}

// No page request of a boot reaches into the image or the decompressor heap
// behind it, whether the pages after the image are free or the firmware's.
TEST_F(LoaderEntryTest, NoPagesTakenInOrAfterTheImage)
{
    struct Case {
        const char *what;
        EFI_MEMORY_TYPE after_image;
    } cases[] = {
        {"free pages after the image", EfiConventionalMemory},
        {"the firmware's pages after the image", EfiBootServicesData},
    };
    constexpr UINT64 kHeapSize = BootFirmware::kHeapEnd - BootFirmware::kStackTop;
    constexpr UINT64 kKeptClear = BootFirmware::kImageEnd + kHeapSize;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        auto map = fake_firmware::memory_map();
        ASSERT_EQ(map[1].start, BootFirmware::kImageEnd);
        map[1].type = c.after_image;
        fake_firmware::set_memory_map(map);
        page_requests.clear();
        fake_allocate_pages = firmware.st->BootServices->AllocatePages;
        firmware.st->BootServices->AllocatePages = recording_allocate_pages;

        const EntryResult r = firmware.boot();
        ASSERT_TRUE(r.reentered) << console_text_utf8();
        ASSERT_FALSE(page_requests.empty());
        for (const PageRequest &p : page_requests) {
            const bool clear = p.start + p.pages * EFI_PAGE_SIZE <= BootFirmware::kImageBase ||
                               p.start >= kKeptClear;
            EXPECT_TRUE(clear) << std::hex << p.pages << " pages at 0x" << p.start
                               << " (status 0x" << p.status << ")";
        }
        const auto after = fake_firmware::memory_map();
        EXPECT_EQ(after[0].type, EfiLoaderCode);
        EXPECT_EQ(after[1].start, BootFirmware::kImageEnd);
        EXPECT_EQ(after[1].pages, BootFirmware::kPagesAfterImage);
        EXPECT_EQ(after[1].type, c.after_image);
    }
}

// A wrong system-table signature is refused before anything is called.
TEST_F(LoaderEntryTest, SignatureCheckedFirst)
{
    for (int byte = 0; byte < 8; byte++) {
        SCOPED_TRACE(byte);
        SetUp();
        reinterpret_cast<uint8_t *>(&firmware.st->Hdr.Signature)[byte] ^= 0x20;
        const EntryResult r = firmware.boot();
        EXPECT_FALSE(r.reentered);
        EXPECT_EQ(r.status, EFI_INVALID_PARAMETER);
        EXPECT_EQ(console_text_utf8(), "");
        for (const char *service : {"AllocatePool", "AllocatePages", "HandleProtocol",
                                    "InstallConfigurationTable", "OutputString"})
            EXPECT_EQ(fake_firmware::call_count(service), 0u) << service;
    }
}

// Each failure return: its message, its status, and exactly what stays
// (the CPU-state table once it is installed, nothing else held).
TEST_F(LoaderEntryTest, EachFailureReturnsItsStatusAndReleasesWhatItHeld)
{
    struct Case {
        const char *what;
        std::function<void(BootFirmware &)> arrange;
        EFI_STATUS status;
        const char *message;
        bool cpu_table_stays;
        std::vector<UINTN> pools_left;
    } cases[] = {
        {"CPU refused", [](BootFirmware &) { fake_cpu.id_mmfr0 = 0x4; }, EFI_UNSUPPORTED,
         "EFI stub: ERROR: This LPAE kernel is not supported by your CPU\n", false, {}},
        {"no loaded image",
         [](BootFirmware &) { fake_firmware::fail_call("HandleProtocol", 1, EFI_UNSUPPORTED); },
         EFI_UNSUPPORTED, "EFI stub: ERROR: Failed to get loaded image protocol\n", true, {16}},
        {"no command line",
         [](BootFirmware &) { fake_firmware::fail_call("AllocatePool", 2, EFI_LOAD_ERROR); },
         EFI_OUT_OF_RESOURCES, "EFI stub: ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n",
         true, {16}},
        {"options not parsed",
         [](BootFirmware &) { fake_firmware::fail_call("AllocatePool", 3, EFI_OUT_OF_RESOURCES); },
         EFI_OUT_OF_RESOURCES, "EFI stub: ERROR: Failed to parse options\n", true, {16}},
        {"no kernel region",
         [](BootFirmware &f) {
             stand_ins.framebuffer = true;
             fake_firmware::add_protocol(&f.image_handle, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &f);
             auto map = fake_firmware::memory_map();
             map.back().pages = 0x21ff;
             fake_firmware::set_memory_map(map);
         },
         EFI_NOT_FOUND,
         "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\n"
         "EFI stub: ERROR: Failed to relocate kernel\n",
         true, {16}},
        {"kernel and bss larger than the memory",
         [](BootFirmware &) { fake_kernel_footprint = BootFirmware::kArenaBytes; }, EFI_NOT_FOUND,
         "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel and its bss "
         "(0x6000000 bytes).\n"
         "EFI stub: ERROR: Failed to relocate kernel\n",
         true, {16}},
        {"dtb= files not loaded",
         [](BootFirmware &) { stand_ins.dtb_status = EFI_NOT_FOUND; }, EFI_NOT_FOUND,
         "EFI stub: ERROR: Failed to load device tree!\n", true, {16}},
        {"exit refused twice",
         [](BootFirmware &) {
             stand_ins.initrd_size = 0x3000;
             stand_ins.dtb_file_size = 0x2000;
             fake_firmware::stale_map_key_on_exit(2);
         },
         EFI_LOAD_ERROR,
         "EFI stub: ERROR: Exit boot services failed.\n"
         "EFI stub: ERROR: Failed to update FDT and exit boot services\n",
         true, {16, 16, 0}}, // CPU record, memory-reservation header, final map
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange(firmware);
        const EntryResult r = firmware.boot();
        ASSERT_FALSE(r.reentered);
        EXPECT_EQ(r.status, c.status);
        const std::string text = console_text_utf8();
        EXPECT_TRUE(contains(text, c.message)) << text;
        EXPECT_EQ(text.find("EFI stub: Entering in SVC mode"), 0u) << text;
        EXPECT_TRUE(fake_firmware::live_pages().empty());
        EXPECT_EQ(fake_firmware::config_table(ORVEX_EFI_CPU_STATE_TABLE_GUID) != nullptr,
                  c.cpu_table_stays);
        EXPECT_EQ(fake_firmware::config_table(kFakeFramebufferGuid), nullptr);
        std::vector<UINTN> sizes = pool_sizes();
        ASSERT_EQ(sizes.size(), c.pools_left.size());
        for (size_t i = 0; i < sizes.size(); i++) {
            if (c.pools_left[i] != 0) {
                EXPECT_EQ(sizes[i], c.pools_left[i]);
            }
        }
    }
}

// "quiet" hides the information lines after the option parse, but not the
// mode line printed before it.
TEST_F(LoaderEntryTest, QuietKeepsOnlyTheModeLine)
{
    set_up(u"quiet root=/dev/vda");
    ASSERT_TRUE(firmware.boot().reentered);
    EXPECT_EQ(console_text_utf8(), "EFI stub: Entering in SVC mode with MMU enabled\n");
}

// The tree's source: "dtb=" files when Secure Boot is disabled, else the
// firmware's table (a "dtb=" anywhere is then reported), else an empty tree.
TEST_F(LoaderEntryTest, TreeFromFilesElseFirmwareTableElseEmpty)
{
    struct Case {
        const char *what;
        std::u16string options;
        secure_boot_mode mode;
        uint32_t file_size;
        bool firmware_table;
        bool firmware_table_sound;
        const char *lines;
        const char *model; // "model" of the tree handed over, "" for none
    } cases[] = {
        {"files win", u"dtb=a.dtb", secure_boot_disabled, 0x2000, true, true,
         "EFI stub: Using DTB from command line\n", "from a dtb file"},
        {"no dtb= option", u"root=/dev/vda", secure_boot_disabled, 0, true, true,
         "EFI stub: Using DTB from configuration table\n", ""},
        {"enabled: ignored", u"xdtb=a.dtb", secure_boot_enabled, 0x2000, true, true,
         "EFI stub: ERROR: Ignoring DTB from command line.\n"
         "EFI stub: Using DTB from configuration table\n", ""},
        {"undetermined: ignored", u"dtb=a.dtb", secure_boot_undetermined, 0x2000, false, true,
         "EFI stub: ERROR: Ignoring DTB from command line.\n"
         "EFI stub: Generating empty DTB\n", ""},
        {"unsound firmware tree", u"root=/dev/vda", secure_boot_disabled, 0, true, false,
         "EFI stub: ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n"
         "EFI stub: Generating empty DTB\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_up(c.options);
        stand_ins.secure_boot = c.mode;
        stand_ins.dtb_file_size = c.file_size;
        if (!c.firmware_table)
            fake_firmware::add_config_table(EFI_DTB_TABLE_GUID, nullptr);
        if (!c.firmware_table_sound)
            firmware.firmware_tree[0] = 0;
        const EntryResult r = firmware.boot();
        ASSERT_TRUE(r.reentered) << console_text_utf8();
        EXPECT_TRUE(contains(console_text_utf8(), c.lines)) << console_text_utf8();
        EXPECT_EQ(stand_ins.dtb_loads, c.mode == secure_boot_disabled ? 1u : 0u);
        const char *model = static_cast<const char *>(fdt_getprop(tree_of(r), 0, "model", nullptr));
        EXPECT_STREQ(model == nullptr ? "" : model, c.model);
        const bool from_firmware = c.firmware_table && c.firmware_table_sound && c.file_size == 0;
        EXPECT_EQ(fdt_path_offset(tree_of(r), "/memory@40000000") >= 0,
                  from_firmware || (c.firmware_table && c.mode != secure_boot_disabled));
        if (std::string(c.lines).find("empty") != std::string::npos) {
            const fdt32_t *cells = static_cast<const fdt32_t *>(
                fdt_getprop(tree_of(r), 0, "#address-cells", nullptr));
            ASSERT_NE(cells, nullptr);
            EXPECT_EQ(fdt32_to_cpu(*cells), 2u);
        }
    }
}

// The initial RAM disk is asked for below the destination rounded down to
// 4 MiB plus 512 MiB, unless "noinitrd"; a failure only prints.
TEST_F(LoaderEntryTest, InitrdAskedBelowTheDestinationReachUnlessNoinitrd)
{
    stand_ins.initrd_size = 0x5000;
    EntryResult r = firmware.boot();
    ASSERT_TRUE(r.reentered);
    EXPECT_EQ(stand_ins.initrd_hard_limit, (r.reentry.destination & ~0x3fffffu) + 0x20000000);
    EXPECT_TRUE(has_chosen_prop(tree_of(r), "orvex,initrd-start"));
    EXPECT_EQ(fake_firmware::live_pages().size(), 3u) << "the initrd's pages stay";

    set_up(u"noinitrd");
    r = firmware.boot();
    ASSERT_TRUE(r.reentered);
    EXPECT_EQ(stand_ins.initrd_loads, 0u);
    EXPECT_FALSE(has_chosen_prop(tree_of(r), "orvex,initrd-start"));

    SetUp();
    stand_ins.initrd_status = EFI_OUT_OF_RESOURCES;
    r = firmware.boot();
    ASSERT_TRUE(r.reentered);
    EXPECT_TRUE(contains(console_text_utf8(), "EFI stub: ERROR: Failed to load initrd!\n"));
    EXPECT_FALSE(has_chosen_prop(tree_of(r), "orvex,initrd-start"));
}

// The firmware's properties tables can ask for a flat mapping or forbid
// the virtual map; they never take back "efi=novamap".
TEST_F(LoaderEntryTest, PropertiesTablesOnlyAddReasonsAgainstTheVirtualMap)
{
    EFI_PROPERTIES_TABLE nx{0x10000, 16, 1};
    EFI_PROPERTIES_TABLE no_nx{0x10000, 16, 0x100000000ull};
    EFI_RT_PROPERTIES_TABLE no_vamap{1, 8, 0x7f};
    EFI_RT_PROPERTIES_TABLE all{1, 8, 0x3fff};
    struct Case {
        const char *what;
        std::u16string options;
        EFI_PROPERTIES_TABLE *properties;
        EFI_RT_PROPERTIES_TABLE *rt_properties;
        uint8_t flat, no_vamap;
    } cases[] = {
        {"no tables", u"", nullptr, nullptr, 0, 0},
        {"non-executable data", u"", &nx, nullptr, 1, 0},
        {"only bit 32 set", u"", &no_nx, nullptr, 0, 0},
        {"no SetVirtualAddressMap", u"", nullptr, &no_vamap, 0, 1},
        {"all runtime services", u"efi=novamap", nullptr, &all, 0, 1},
        {"all, no option", u"", &nx, &all, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_up(c.options);
        if (c.properties != nullptr)
            fake_firmware::add_config_table(EFI_PROPERTIES_TABLE_GUID, c.properties);
        if (c.rt_properties != nullptr)
            fake_firmware::add_config_table(EFI_RT_PROPERTIES_TABLE_GUID, c.rt_properties);
        ASSERT_TRUE(firmware.boot().reentered);
        EXPECT_EQ(flat_runtime_mapping, c.flat);
        EXPECT_EQ(no_virtual_map, c.no_vamap);
        EXPECT_EQ(fake_firmware::call_count("SetVirtualAddressMap"), c.no_vamap ? 0u : 1u);
        EXPECT_EQ(runtime_virt_base, 0x20000000u);
    }
}

// A memory-reservation list that cannot be made or installed only prints;
// a header that was not installed stays allocated.
TEST_F(LoaderEntryTest, ReservationListFailuresOnlyPrint)
{
    // Pool calls: CPU record, command line, option copy, kernel map, header.
    fake_firmware::fail_call("AllocatePool", 5, EFI_OUT_OF_RESOURCES);
    ASSERT_TRUE(firmware.boot().reentered);
    EXPECT_TRUE(contains(console_text_utf8(), "EFI stub: ERROR: Failed to allocate memreserve entry!\n"));
    EXPECT_EQ(fake_firmware::config_table(ORVEX_EFI_MEM_RESERVE_LIST_GUID), nullptr);
    EXPECT_EQ(pool_sizes().size(), 4u);

    SetUp();
    fake_firmware::fail_call("InstallConfigurationTable", 2, EFI_OUT_OF_RESOURCES);
    ASSERT_TRUE(firmware.boot().reentered);
    EXPECT_TRUE(contains(console_text_utf8(),
                         "EFI stub: ERROR: Failed to install memreserve config table!\n"));
    EXPECT_EQ(fake_firmware::config_table(ORVEX_EFI_MEM_RESERVE_LIST_GUID), nullptr);
    EXPECT_EQ(pool_sizes().size(), 5u);
}

// A framebuffer record is kept on success and removed when its set-up fails.
TEST_F(LoaderEntryTest, FramebufferRecordKeptOnSuccessRemovedOnFailure)
{
    struct Case {
        bool gop;
        EFI_STATUS setup;
        bool table;
    } cases[] = {{true, EFI_SUCCESS, true}, {true, EFI_UNSUPPORTED, false}, {false, EFI_SUCCESS, false}};
    for (const Case &c : cases) {
        SetUp();
        stand_ins.framebuffer = true;
        stand_ins.setup_status = c.setup;
        if (c.gop)
            fake_firmware::add_protocol(&firmware, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &firmware);
        ASSERT_TRUE(firmware.boot().reentered);
        EXPECT_EQ(fake_firmware::config_table(kFakeFramebufferGuid) != nullptr, c.table);
    }
}

// Entered in HYP mode with the HYP MMU on, the mode line says so and the
// record holds HSCTLR.
TEST_F(LoaderEntryTest, HypEntryWithItsMmuOnIsReportedAndRecorded)
{
    fake_cpu = FakeCpu{0x600001da, 0x00c50078, 0x30c5187d, 0x10201105};
    ASSERT_TRUE(firmware.boot().reentered);
    EXPECT_EQ(console_text_utf8().find("EFI stub: Entering in HYP mode with MMU enabled\n"), 0u);
    auto *record = static_cast<cpu_state_record *>(
        fake_firmware::config_table(ORVEX_EFI_CPU_STATE_TABLE_GUID));
    EXPECT_EQ(record->sctlr_at_entry, 0x30c5187du);
}

} // namespace
