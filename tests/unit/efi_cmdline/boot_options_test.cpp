// parse_boot_options: which arguments set which flags, in what order, on a
// pool copy that is always released; a failed copy changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "efi/cmdline/boot_options.h"
#include "efi/cmdline/video_option.h"
#include "efi/console/log_printf.h"
#include "tests/unit/fake_firmware/fake_firmware.h"

namespace {

struct Flags {
    int32_t threshold = 7;
    uint8_t initrd = 0;
    uint8_t novamap = 0;
    uint8_t pci_off = 0;
    uint32_t video_kind = 0;

    bool operator==(const Flags &o) const
    {
        return threshold == o.threshold && initrd == o.initrd && novamap == o.novamap &&
               pci_off == o.pci_off && video_kind == o.video_kind;
    }
};

std::ostream &operator<<(std::ostream &os, const Flags &f)
{
    return os << "{threshold " << f.threshold << ", no_initrd " << int(f.initrd)
              << ", no_virtual_map " << int(f.novamap) << ", early_pci_dma_off " << int(f.pci_off)
              << ", video kind " << f.video_kind << "}";
}

void set_flags(const Flags &f)
{
    log_threshold = f.threshold;
    no_initrd = f.initrd;
    no_virtual_map = f.novamap;
    early_pci_dma_off = f.pci_off;
    video_request = {};
    video_request.kind = f.video_kind;
}

Flags current_flags()
{
    return Flags{log_threshold, no_initrd, no_virtual_map, early_pci_dma_off, video_request.kind};
}

class BootOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { fake_firmware::reset(); }
};

// Each rule acts on its exact name; later arguments win; "--" ends the parse;
// the line itself is not written and the copy is released.
TEST_F(BootOptionsTest, ArgumentsSetTheirFlags)
{
    const Flags initial;
    const Flags novamap_and_pci_set = Flags{7, 0, 1, 1, 0};
    struct Case {
        const char *cmdline;
        Flags before;
        Flags after;
    };
    const Case cases[] = {
        {"", initial, initial},
        {" \t ", initial, initial},
        {"root=/dev/vda console=ttyAMA0 nokaslr", initial, initial},
        {"quiet", initial, Flags{4, 0, 0, 0, 0}},
        {"quiet=0", initial, Flags{4, 0, 0, 0, 0}},
        {"Quiet QUIET quiet_x", initial, initial},
        {"noinitrd", initial, Flags{7, 1, 0, 0, 0}},
        {"noinitrd=no", initial, Flags{7, 1, 0, 0, 0}},
        {"efi", novamap_and_pci_set, novamap_and_pci_set},
        {"efi=", novamap_and_pci_set, Flags{7, 0, 0, 1, 0}},
        {"efi=novamap", initial, Flags{7, 0, 1, 0, 0}},
        {"efi=NOVAMAP", novamap_and_pci_set, Flags{7, 0, 0, 1, 0}},
        {"efi=novamap=1", initial, initial},
        {"efi=novamap efi=debug", initial, Flags{10, 0, 0, 0, 0}},
        {"efi=debug efi=novamap", initial, Flags{10, 0, 1, 0, 0}},
        {"efi=nochunk,novamap", initial, Flags{7, 0, 1, 0, 0}},
        {"efi=disable_early_pci_dma", initial, Flags{7, 0, 0, 1, 0}},
        {"efi=disable_early_pci_dma,no_disable_early_pci_dma", initial, initial},
        {"efi=no_disable_early_pci_dma,disable_early_pci_dma", initial, initial},
        {"efi=no_disable_early_pci_dma", novamap_and_pci_set, initial},
        {"efi=disable_early_pci_dma efi=novamap", initial, Flags{7, 0, 1, 1, 0}},
        {"efi=debug quiet", initial, Flags{4, 0, 0, 0, 0}},
        {"quiet efi=debug", initial, Flags{10, 0, 0, 0, 0}},
        {"efi=\"novamap,debug\"", initial, Flags{10, 0, 1, 0, 0}},
        {"-- quiet", initial, initial},
        {"noinitrd -- quiet efi=novamap", initial, Flags{7, 1, 0, 0, 0}},
        {"--=1 quiet", initial, Flags{4, 0, 0, 0, 0}},
        {"\"--\" quiet", initial, initial},
        {"\"quiet\"", initial, Flags{4, 0, 0, 0, 0}},
        {"\"quiet noinitrd\"", initial, initial},
        {"=quiet", initial, initial},
        {"x=\"a quiet noinitrd", initial, initial},
        {"x=\"a b\" quiet", initial, Flags{4, 0, 0, 0, 0}},
        {"a\xa0quiet", initial, Flags{4, 0, 0, 0, 0}},
        {"\xc3\xa0quiet", initial, Flags{4, 0, 0, 0, 0}},
        {"video=efifb:list", initial, Flags{7, 0, 0, 0, 4}},
        {"video=efifb:auto video=efifb:list", initial, Flags{7, 0, 0, 0, 4}},
        {"video=efifb:auto video=vesafb:list", initial, Flags{7, 0, 0, 0, 3}},
        {"video=vesafb:list", initial, initial},
        {"video video=efifb video=EFIFB:list", initial, initial},
        {"video=efifb:", initial, initial},
        {"video=\"efifb:list\"", initial, Flags{7, 0, 0, 0, 4}},
    };
    for (const Case &c : cases) {
        fake_firmware::reset();
        set_flags(c.before);
        const std::string before = c.cmdline;
        EXPECT_EQ(parse_boot_options(before.c_str()), EFI_SUCCESS) << c.cmdline;
        EXPECT_EQ(current_flags(), c.after) << "cmdline: " << c.cmdline;
        EXPECT_EQ(before, c.cmdline) << "the command line itself is not written";
        EXPECT_EQ(fake_firmware::call_count("AllocatePool"), 1u) << c.cmdline;
        EXPECT_TRUE(fake_firmware::live_pools().empty()) << "the copy is released: " << c.cmdline;
    }
}

// Only the first 1023 bytes are read: an option that straddles byte 1023 of
// a longer line is cut, one that ends there is seen.
TEST_F(BootOptionsTest, ReadsAtMost1023Bytes)
{
    const std::string seen = std::string(1017, 'a') + " quiet";
    const std::string cut = std::string(1018, 'a') + " quiet";
    ASSERT_EQ(seen.size(), 1023u);

    set_flags(Flags{});
    EXPECT_EQ(parse_boot_options(seen.c_str()), EFI_SUCCESS);
    EXPECT_EQ(log_threshold, 4);

    set_flags(Flags{});
    EXPECT_EQ(parse_boot_options(cut.c_str()), EFI_SUCCESS);
    EXPECT_EQ(log_threshold, 7);
    EXPECT_TRUE(fake_firmware::live_pools().empty());
}

// A null command line is a success that reads and allocates nothing.
TEST_F(BootOptionsTest, NullCommandLineIsAcceptedAndAllocatesNothing)
{
    set_flags(Flags{});
    EXPECT_EQ(parse_boot_options(nullptr), EFI_SUCCESS);
    EXPECT_EQ(current_flags(), Flags{});
    EXPECT_EQ(fake_firmware::call_count("AllocatePool"), 0u);
}

// A failed copy returns the firmware's status before any argument is read.
TEST_F(BootOptionsTest, FailedCopyChangesNoFlag)
{
    const EFI_STATUS statuses[] = {EFI_OUT_OF_RESOURCES, EFI_INVALID_PARAMETER};
    for (EFI_STATUS status : statuses) {
        fake_firmware::reset();
        fake_firmware::fail_call("AllocatePool", 1, status);
        set_flags(Flags{});
        EXPECT_EQ(parse_boot_options("quiet noinitrd efi=novamap,disable_early_pci_dma,debug "
                                     "video=efifb:list"),
                  status);
        EXPECT_EQ(current_flags(), Flags{});
        EXPECT_TRUE(fake_firmware::live_pools().empty());
        EXPECT_EQ(fake_firmware::call_count("FreePool"), 0u);
    }
}

}
