// load_files_by_option: the named files from the boot volume, back to back
// in one block of pages; every failure with its message and its releases.
#include <gtest/gtest.h>

#include <cstring>

#include "efi/boot_sources/load_files.h"
#include "efi/memory/memory_services.h"
#include "tests/unit/efi_boot_sources/boot_media_fixture.h"
#include "tests/unit/fake_firmware/fault_sweep.h"

namespace {

using fake_firmware::console_text_utf8;

using namespace std::string_literals;

constexpr uint32_t kNoLimit = 0xffffffff;

class LoadFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media.set_up();
        image = EFI_LOADED_IMAGE_PROTOCOL{};
        image.DeviceHandle = &device;
        fake_firmware::add_volume(&device);
    }

    LoadResult load(const std::u16string &text, uint32_t soft = kNoLimit, uint32_t hard = kNoLimit)
    {
        options = text;
        image.LoadOptions = options.data();
        image.LoadOptionsSize = options.size() * 2;
        LoadResult r;
        r.status = load_files_by_option(&image, u"dtb=", 8, soft, hard, &r.addr, &r.size);
        return r;
    }

    static std::vector<uint8_t> block(const LoadResult &r)
    {
        const auto *p = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(r.addr));
        return std::vector<uint8_t>(p, p + r.size);
    }

    // The pages held are exactly those of the result block.
    static void expect_only_block_held(const LoadResult &r)
    {
        const auto pages = fake_firmware::live_pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].start, r.addr);
        EXPECT_EQ(pages[0].pages, (r.size + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE);
        EXPECT_EQ(pages[0].type, EfiLoaderData);
    }

    BootMedia media;
    EFI_LOADED_IMAGE_PROTOCOL image{};
    std::u16string options;
    char device = 0;
};

// Options that name no file: success with address 0 and size 0, and the
// firmware is not asked for anything.
TEST_F(LoadFilesTest, NoFileNamedGivesZeroAndAsksNothing)
{
    for (const std::u16string &text : {u""s, u"root=/dev/vda DTB=x"s, u"quiet dtb="s}) {
        SetUp();
        const LoadResult r = load(text);
        EXPECT_EQ(r.status, EFI_SUCCESS);
        EXPECT_EQ(r.addr, 0u);
        EXPECT_EQ(r.size, 0u);
        EXPECT_EQ(fake_firmware::call_count("HandleProtocol"), 0u);
        EXPECT_EQ(console_text_utf8(), "");
    }
}

// Options with a size but no text are no options: nothing is read from them.
TEST_F(LoadFilesTest, NullOptionsWithASizeReadNothing)
{
    image.LoadOptions = nullptr;
    image.LoadOptionsSize = 64;
    LoadResult r;
    r.status = load_files_by_option(&image, u"dtb=", 8, kNoLimit, kNoLimit, &r.addr, &r.size);
    EXPECT_EQ(r.status, EFI_SUCCESS);
    EXPECT_EQ(r.addr, 0u);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(fake_firmware::call_count("HandleProtocol"), 0u);
}

// Names are opened relative to the root directory as the scan found them,
// every file's bytes follow the previous file's with nothing between, and
// the volume is closed at the end.
TEST_F(LoadFilesTest, FilesFollowOneAnotherInOneBlock)
{
    struct Case {
        const char *name;
        std::u16string options;
        std::vector<std::u16string> opened;
    };
    const Case cases[] = {
        {"slashes", u"dtb=/dtbs/board.dtb", {u"dtbs\\board.dtb"}},
        {"two options", u"dtb=a.dtb root=/dev/vda dtb=dtbs/b.dtb", {u"a.dtb", u"dtbs\\b.dtb"}},
        {"after a NUL", u"dtb=a.dtb\0dtb=dtbs/b.dtb"s, {u"a.dtb", u"dtbs\\b.dtb"}},
        {"carriage return", u"dtb=cr.dtb\r\n", {u"cr.dtb\r"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<uint8_t> expected;
        uint8_t seed = 1;
        for (const std::u16string &name : c.opened) {
            const std::vector<uint8_t> bytes = pattern(700 * seed, seed);
            fake_firmware::add_file(name, bytes);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
            seed++;
        }
        fake_firmware::set_read_chunk(300);

        const LoadResult r = load(c.options);

        ASSERT_EQ(r.status, EFI_SUCCESS);
        EXPECT_EQ(fake_firmware::opened_names(), c.opened);
        EXPECT_EQ(r.size, expected.size());
        EXPECT_EQ(block(r), expected);
        EXPECT_EQ(fake_firmware::open_handles(), 0u);
        expect_only_block_held(r);
        EXPECT_EQ(console_text_utf8(), "");
    }
}

// The block grows by moving only when a file does not fit into its last
// page: 5000 bytes take 2 pages, 3000 more fit, 1000 more move everything
// into 3 pages and release the 2.
TEST_F(LoadFilesTest, BlockMovesOnlyWhenAFileOverrunsItsLastPage)
{
    const auto a = pattern(5000, 1), b = pattern(3000, 2), c = pattern(1000, 3);
    fake_firmware::add_file(u"a", a);
    fake_firmware::add_file(u"b", b);
    fake_firmware::add_file(u"c", c);

    const LoadResult r = load(u"dtb=a dtb=b dtb=c");

    ASSERT_EQ(r.status, EFI_SUCCESS);
    EXPECT_EQ(r.size, 9000u);
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(block(r), expected);
    EXPECT_EQ(fake_firmware::call_count("AllocatePages"), 2u);
    EXPECT_EQ(fake_firmware::call_count("FreePages"), 1u);
    expect_only_block_held(r);
}

// Empty files add nothing and make no allocation; when every named file
// is empty the result is address 0 and size 0.
TEST_F(LoadFilesTest, EmptyFilesAddNothingAndAllocateNothing)
{
    fake_firmware::add_file(u"e1", {});
    fake_firmware::add_file(u"e2", {});
    fake_firmware::add_file(u"x", pattern(100, 9));

    LoadResult r = load(u"dtb=e1 dtb=e2");
    EXPECT_EQ(r.status, EFI_SUCCESS);
    EXPECT_EQ(r.addr, 0u);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(fake_firmware::call_count("AllocatePages"), 0u);
    EXPECT_EQ(fake_firmware::call_count("Read"), 0u);
    EXPECT_EQ(fake_firmware::open_handles(), 0u);

    r = load(u"dtb=e1 dtb=x dtb=e2");
    EXPECT_EQ(r.status, EFI_SUCCESS);
    EXPECT_EQ(block(r), pattern(100, 9));
    EXPECT_EQ(fake_firmware::open_handles(), 0u);
}

// A file of 4 GiB or more counts with the low 32 bits of its size.
TEST_F(LoadFilesTest, SizeTakenModulo4GiB)
{
    fake_firmware::add_file(u"big", pattern(10, 4), (1ull << 32) + 10);
    const LoadResult r = load(u"dtb=big");
    ASSERT_EQ(r.status, EFI_SUCCESS);
    EXPECT_EQ(block(r), pattern(10, 4));
}

// Below a soft limit first, below the hard limit when that memory runs
// out; a soft limit at or above the hard one means one attempt.
TEST_F(LoadFilesTest, SoftLimitFirstThenHardLimit)
{
    struct Case {
        const char *name;
        bool soft_below_memory; // no memory below the soft limit
        bool soft_at_hard;
        EFI_STATUS first_attempt; // injected, or success
        unsigned attempts;
        EFI_STATUS status;
    };
    const Case cases[] = {
        {"soft limit has room", false, false, EFI_SUCCESS, 1, EFI_SUCCESS},
        {"soft limit out of memory", true, false, EFI_SUCCESS, 2, EFI_SUCCESS},
        {"soft attempt fails otherwise", false, false, EFI_NOT_FOUND, 1, EFI_NOT_FOUND},
        {"soft equal to hard", true, true, EFI_SUCCESS, 1, EFI_OUT_OF_RESOURCES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_firmware::add_file(u"a", pattern(5000, 1));
        if (c.first_attempt != EFI_SUCCESS)
            fake_firmware::fail_call("AllocatePages", 1, c.first_attempt);
        const uint32_t hard = c.soft_at_hard ? media.arena - 1 : kNoLimit;
        const uint32_t soft = c.soft_below_memory ? media.arena - 1 : media.arena + 0x100000 - 1;

        const LoadResult r = load(u"dtb=a", soft, hard);

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(fake_firmware::call_count("AllocatePages"), c.attempts);
        EXPECT_EQ(fake_firmware::open_handles(), 0u);
        if (c.status == EFI_SUCCESS) {
            EXPECT_LE(r.addr + 2 * EFI_PAGE_SIZE - 1, c.attempts == 1 ? soft : hard);
            expect_only_block_held(r);
        } else {
            EXPECT_EQ(console_text_utf8(),
                      "EFI stub: ERROR: Failed to allocate memory for files\n");
            EXPECT_TRUE(no_pages_held());
        }
    }
}

// Every failure prints its message, returns its status with the outputs
// untouched, and leaves no file open and no page held.
TEST_F(LoadFilesTest, FailuresReturnTheirStatusAndHoldNothing)
{
    struct Case {
        const char *name;
        const char *service; // injected failure, or null
        unsigned nth;
        UINT64 b_info_size; // FileSize that b reports
        unsigned reply_read; // Read call that reports reply_bytes
        UINTN reply_bytes;
        bool volume;
        EFI_STATUS status;
        const char *message;
    };
    constexpr UINT64 kB = 4000; // with a.dtb, more than 2 pages
    const Case cases[] = {
        {"no file system", nullptr, 0, kB, 0, 0, false, EFI_UNSUPPORTED,
         "ERROR: Failed to handle fs_proto\n"},
        {"HandleProtocol", "HandleProtocol", 1, kB, 0, 0, true, EFI_DEVICE_ERROR,
         "ERROR: Failed to handle fs_proto\n"},
        {"OpenVolume", "OpenVolume", 1, kB, 0, 0, true, EFI_DEVICE_ERROR,
         "ERROR: Failed to open volume\n"},
        {"Open of the second file", "Open", 2, kB, 0, 0, true, EFI_DEVICE_ERROR,
         "ERROR: Failed to open file: dtbs\\b.dtb\n"},
        {"GetInfo of the second file", "GetInfo", 2, kB, 0, 0, true, EFI_DEVICE_ERROR,
         "ERROR: Failed to get file info\n"},
        {"allocation for the second file", "AllocatePages", 2, kB, 0, 0, true, EFI_DEVICE_ERROR,
         "ERROR: Failed to allocate memory for files\n"},
        {"Read of the second file", "Read", 2, kB, 0, 0, true, EFI_DEVICE_ERROR,
         "ERROR: Failed to read file\n"},
        {"Read with no bytes", nullptr, 0, kB, 2, 0, true, EFI_LOAD_ERROR,
         "ERROR: Failed to read file\n"},
        {"Read of more than asked", nullptr, 0, kB, 2, 5000, true, EFI_LOAD_ERROR,
         "ERROR: Failed to read file\n"},
        {"file shorter than its size", nullptr, 0, kB + 10, 0, 0, true, EFI_LOAD_ERROR,
         "ERROR: Failed to read file\n"},
        {"total wraps past 4 GiB", nullptr, 0, 0x100000000ull - 100, 0, 0, true,
         EFI_OUT_OF_RESOURCES, "ERROR: Failed to allocate memory for files\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.volume)
            fake_firmware::reset_boot_media();
        fake_firmware::set_memory_map({fake_firmware::Region{
            EfiConventionalMemory, media.arena, BootMedia::kArenaBytes / EFI_PAGE_SIZE, 0x8}});
        fake_firmware::add_file(u"a.dtb", pattern(5000, 1));
        fake_firmware::add_file(u"dtbs\\b.dtb", pattern(kB, 2), c.b_info_size);
        if (c.service != nullptr)
            fake_firmware::fail_call(c.service, c.nth, c.status);
        if (c.reply_read != 0)
            fake_firmware::set_read_reply(c.reply_read, c.reply_bytes);

        const LoadResult r = load(u"dtb=a.dtb dtb=/dtbs/b.dtb dtb=c.dtb");

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.addr, kUntouched);
        EXPECT_EQ(r.size, kUntouched);
        EXPECT_EQ(console_text_utf8(), "EFI stub: "s + c.message);
        EXPECT_EQ(fake_firmware::open_handles(), 0u);
        EXPECT_TRUE(no_pages_held());
    }
}

// A Read that claims more bytes than were asked for ends the loading at
// once: nothing is read to beyond the block.
TEST_F(LoadFilesTest, ReadOfMoreThanAskedStops)
{
    fake_firmware::add_file(u"a", pattern(5000, 1));
    fake_firmware::set_read_reply(1, 6000);
    const LoadResult r = load(u"dtb=a");
    EXPECT_EQ(r.status, EFI_LOAD_ERROR);
    EXPECT_EQ(fake_firmware::call_count("Read"), 1u);
    EXPECT_TRUE(no_pages_held());
}

// A file that does not exist: its name in the message, EFI_NOT_FOUND.
TEST_F(LoadFilesTest, MissingFileIsNamedAndNotFound)
{
    const LoadResult r = load(u"dtb=/dtbs/none.dtb");
    EXPECT_EQ(r.status, EFI_NOT_FOUND);
    EXPECT_EQ(console_text_utf8(), "EFI stub: ERROR: Failed to open file: dtbs\\none.dtb\n");
    EXPECT_EQ(fake_firmware::open_handles(), 0u);
}

// Null output references: EFI_INVALID_PARAMETER before anything else.
TEST_F(LoadFilesTest, NullOutputsAreRefusedFirst)
{
    options = u"dtb=a";
    image.LoadOptions = options.data();
    image.LoadOptionsSize = options.size() * 2;
    uint32_t value = kUntouched;
    EXPECT_EQ(load_files_by_option(&image, u"dtb=", 8, kNoLimit, kNoLimit, nullptr, &value),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(load_files_by_option(&image, u"dtb=", 8, kNoLimit, kNoLimit, &value, nullptr),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(fake_firmware::call_count("HandleProtocol"), 0u);
}

// Whichever firmware call fails, no file stays open, and pages are held
// only for a successful result (or where the firmware refused to free).
TEST_F(LoadFilesTest, FaultSweepLeaksNothing)
{
    fake_firmware::FaultSweep sweep;
    sweep.set_up = [&] {
        SetUp();
        fake_firmware::add_file(u"a", pattern(5000, 1));
        fake_firmware::add_file(u"b", pattern(3000, 2));
        fake_firmware::add_file(u"c", pattern(1000, 3));
        fake_firmware::set_read_chunk(2048);
    };
    sweep.failures = fake_firmware::every_call_fails_with(EFI_DEVICE_ERROR);
    sweep.run = [&](const fake_firmware::Fault *fault) {
        const LoadResult r = load(u"dtb=a dtb=b dtb=c");

        EXPECT_EQ(fake_firmware::open_handles(), 0u);
        if (r.status == EFI_SUCCESS) {
            if (fault == nullptr || fault->service != "FreePages")
                expect_only_block_held(r);
        } else {
            EXPECT_EQ(r.status, EFI_DEVICE_ERROR);
            EXPECT_TRUE(no_pages_held());
        }
    };
    fake_firmware::sweep_faults(sweep);
}

} // namespace
