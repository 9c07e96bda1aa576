// load_initrd_from_media_path: the Load File 2 provider on the initrd media
// device path, what counts as "no initrd", and what each failure leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "efi/boot_sources/initrd.h"
#include "efi/memory/memory_services.h"
#include "tests/unit/efi_boot_sources/boot_media_fixture.h"
#include "tests/unit/fake_firmware/fault_sweep.h"

namespace {

using fake_firmware::console_text_utf8;

using namespace std::string_literals;

// Runs load_initrd_from_media_path against a fake firmware whose provider, limits and failures the
// tests choose. The outcome is judged by the status, the two outputs, the console text, the
// recorded LoadFile calls and the pages still held. The fake firmware's state outlives a single
// load, so tests that go through several scenarios call SetUp again before each one. The fault
// sweep also gives the pages back, which shows that the returned address and size are enough to
// release them.
constexpr char kLoaded[] = "EFI stub: Loaded initrd from ORVEX_EFI_INITRD_MEDIA_GUID device path\n";

// The constant is the 24 bytes that providers match.
TEST(InitrdMediaPath, IsTheVendorNodeOfTheInitrdGuidAndTheEnd)
{
    // The sizes must agree before the bytes are compared, or memcmp could read past the shorter of
    // the two.
    ASSERT_EQ(sizeof initrd_media_path, kInitrdMediaPath.size());
    EXPECT_EQ(0, std::memcmp(&initrd_media_path, kInitrdMediaPath.data(),
                             kInitrdMediaPath.size()));
}

class InitrdTest : public ::testing::Test {
protected:
    void SetUp() override { media.set_up(); }

    // Both outputs start as kUntouched, so a call that fails without writing them can be told from
    // one that writes zero.
    LoadResult load(uint32_t hard_limit = 0xffffffff)
    {
        LoadResult r;
        r.status = load_initrd_from_media_path(&image, &r.addr, &r.size, 0xffffffff, hard_limit);
        return r;
    }

    BootMedia media;
    EFI_LOADED_IMAGE_PROTOCOL image{};
    // Only the address matters: it serves as the provider's handle, and the value is not used
    // here.
    char provider_handle = 0;
};

// A provider's initrd lands in pages at or below the hard limit; both
// LoadFile calls get the path past the vendor node, BootPolicy false, and
// the first asks for the size with no buffer.
TEST_F(InitrdTest, LoadsBelowTheHardLimitAfterASizeQuery)
{
    const std::vector<uint8_t> bytes = pattern(10000, 7);
    fake_firmware::add_initrd_provider(&provider_handle, kInitrdMediaPath, {bytes});
    // The limit is the last allowed address, not the first forbidden one: here the final byte of
    // the arena's first MiB.
    const uint32_t hard_limit = media.arena + 0x100000 - 1;

    const LoadResult r = load(hard_limit);

    ASSERT_EQ(r.status, EFI_SUCCESS);
    EXPECT_EQ(r.size, bytes.size());
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<void *>(static_cast<uintptr_t>(r.addr)),
                             bytes.data(), bytes.size()));
    const auto pages = fake_firmware::live_pages();
    // Stops the test here if nothing is held, since pages[0] is read next.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].start, r.addr);
    // 10000 bytes need three pages of 4096, which hold 12288.
    EXPECT_EQ(pages[0].pages, 3u);
    EXPECT_EQ(pages[0].type, EfiLoaderData);
    EXPECT_LE(pages[0].start + 3 * EFI_PAGE_SIZE - 1, hard_limit);
    EXPECT_EQ(console_text_utf8(), kLoaded);

    const auto &calls = fake_firmware::load_file_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].size, 0u);
    EXPECT_EQ(calls[0].buffer, nullptr);
    EXPECT_EQ(calls[1].size, bytes.size());
    EXPECT_EQ(calls[1].buffer, reinterpret_cast<void *>(static_cast<uintptr_t>(r.addr)));
    for (const auto &call : calls) {
        // Compares pointers, not contents: the provider must be handed the end node inside the
        // constant itself.
        EXPECT_EQ(call.path, &initrd_media_path.end);
        EXPECT_FALSE(call.boot_policy);
    }
}

// No initrd, failures and odd providers: the status, the outputs, the
// message and the pages still held.
TEST_F(InitrdTest, EachAnswerGivesItsStatusMessageAndPagesHeld)
{
    struct Case {
        const char *name;
        bool provider;
        fake_firmware::Provider answers;
        const char *service; // injected failure, or null
        EFI_STATUS injected;
        bool no_memory; // hard limit below all free memory
        EFI_STATUS status;
        uint32_t size; // expected when successful
        // Pages still held after the call, counted in pages and not in allocations.
        uint64_t pages_held;
    };
    const std::vector<uint8_t> bytes = pattern(10000, 3);
    using P = fake_firmware::Provider;
    // EFI_NOT_FOUND from either lookup or from AllocatePages means "no initrd" and gives success
    // with size 0, but from the size query it is a load error, as is success there. A short load
    // keeps only what it needs: 10000 announced bytes take three pages, 3000 loaded ones need one,
    // so one stays held. Announcing 6000 and then reporting 10000 is refused, because the buffer
    // was sized for 6000.
    const Case cases[] = {
        {"no provider", false, {}, nullptr, 0, false, EFI_SUCCESS, 0, 0},
        {"LocateDevicePath not found", true, {bytes}, "LocateDevicePath", EFI_NOT_FOUND, false,
         EFI_SUCCESS, 0, 0},
        {"LocateDevicePath fails", true, {bytes}, "LocateDevicePath", EFI_DEVICE_ERROR, false,
         EFI_DEVICE_ERROR, 0, 0},
        {"HandleProtocol not found", true, {bytes}, "HandleProtocol", EFI_NOT_FOUND, false,
         EFI_SUCCESS, 0, 0},
        {"HandleProtocol fails", true, {bytes}, "HandleProtocol", EFI_DEVICE_ERROR, false,
         EFI_DEVICE_ERROR, 0, 0},
        {"size query answers success", true, P{bytes, EFI_SUCCESS}, nullptr, 0, false,
         EFI_LOAD_ERROR, 0, 0},
        {"size query answers not found", true, P{bytes, EFI_NOT_FOUND}, nullptr, 0, false,
         EFI_LOAD_ERROR, 0, 0},
        {"pages not found", true, {bytes}, "AllocatePages", EFI_NOT_FOUND, false, EFI_SUCCESS, 0,
         0},
        {"no pages below the limit", true, {bytes}, nullptr, 0, true, EFI_OUT_OF_RESOURCES, 0, 0},
        {"load fails", true, P{bytes, EFI_BUFFER_TOO_SMALL, P::kAnnounceBytes, EFI_DEVICE_ERROR},
         nullptr, 0, false, EFI_LOAD_ERROR, 0, 0},
        {"short load", true,
         P{bytes, EFI_BUFFER_TOO_SMALL, P::kAnnounceBytes, EFI_SUCCESS, 3000}, nullptr, 0, false,
         EFI_SUCCESS, 3000, 1},
        {"load of more than announced", true,
         P{bytes, EFI_BUFFER_TOO_SMALL, 6000, EFI_SUCCESS, 10000}, nullptr, 0, false,
         EFI_LOAD_ERROR, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, not once per case. Without this call the
        // previous case's provider, console text and held pages would carry over.
        SetUp();
        if (c.provider)
            fake_firmware::add_initrd_provider(&provider_handle, kInitrdMediaPath, c.answers);
        if (c.service != nullptr)
            fake_firmware::fail_call(c.service, 1, c.injected);

        // The map's only free region begins at arena, so a limit one byte below it leaves no page
        // to allocate.
        const LoadResult r = load(c.no_memory ? media.arena - 1 : 0xffffffff);

        EXPECT_EQ(r.status, c.status);
        if (c.status == EFI_SUCCESS) {
            EXPECT_EQ(r.size, c.size);
            // Size 0 with success is how a missing initrd is reported, and the address must then
            // be 0 too. Such a result prints nothing, so the console check below expects kLoaded
            // only for a real load.
            if (c.size == 0) {
                EXPECT_EQ(r.addr, 0u);
            }
            EXPECT_EQ(console_text_utf8(), c.size == 0 ? "" : kLoaded);
        } else {
            EXPECT_EQ(r.addr, kUntouched);
            EXPECT_EQ(r.size, kUntouched);
            EXPECT_EQ(console_text_utf8(), "");
        }
        EXPECT_EQ(fake_firmware::live_page_count(), c.pages_held);
        const auto pages = fake_firmware::live_pages();
        // Cases that hold nothing have no first range to look at. Where pages remain, they must
        // begin at the returned address, or the caller could not free them.
        if (!pages.empty()) {
            EXPECT_EQ(pages[0].start, r.addr);
        }
    }
}

// A provider on another vendor path is not the initrd's.
TEST_F(InitrdTest, OtherVendorPathIgnored)
{
    std::vector<uint8_t> other = kInitrdMediaPath;
    // Byte 4 is the first one after the node's 4-byte header. Flipping it changes the GUID but
    // leaves the node's type and length valid, so only the GUID comparison can reject this path.
    other[4] ^= 0xff;
    fake_firmware::add_initrd_provider(&provider_handle, other, {pattern(100, 1)});
    const LoadResult r = load();
    EXPECT_EQ(r.status, EFI_SUCCESS);
    EXPECT_EQ(r.addr, 0u);
    EXPECT_EQ(r.size, 0u);
    EXPECT_TRUE(fake_firmware::load_file_calls().empty());
}

// Null output references: EFI_INVALID_PARAMETER, no firmware call.
TEST_F(InitrdTest, NullOutputsAreRefusedWithoutAFirmwareCall)
{
    // Shared by both calls, so the check below also shows that the output that was not null is
    // left unwritten when the other is refused.
    uint32_t value = kUntouched;
    EXPECT_EQ(load_initrd_from_media_path(&image, nullptr, &value, 0xffffffff, 0xffffffff),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(load_initrd_from_media_path(&image, &value, nullptr, 0xffffffff, 0xffffffff),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(fake_firmware::call_count("LocateDevicePath"), 0u);
}

// Whichever firmware call fails, the pages held afterwards are exactly
// those of a returned initrd: free_pages_of(size, addr) gives them back.
TEST_F(InitrdTest, FaultSweepLeaksNothing)
{
    // A full load uses all three pages. The 3000-byte load needs only one, so the loader itself
    // has to free a tail, and a failure of that release gets covered as well.
    for (UINTN loaded : {UINTN{10000}, UINTN{3000}}) {
        SCOPED_TRACE("load of " + std::to_string(loaded));
        fake_firmware::FaultSweep sweep;
        // Captures loaded and the fixture by reference, which holds because the sweep runs within
        // the same loop iteration.
        sweep.set_up = [&] {
            SetUp();
            fake_firmware::Provider p{pattern(10000, 5)};
            // The provider still holds 10000 bytes but reports this many as loaded.
            p.loaded = loaded;
            fake_firmware::add_initrd_provider(&provider_handle, kInitrdMediaPath, p);
        };
        sweep.failures = fake_firmware::every_call_fails_with(EFI_DEVICE_ERROR);
        sweep.run = [&](const fake_firmware::Fault *fault) {
            const LoadResult r = load();
            // A failed load returns no address to free, so it must already have released
            // everything itself.
            if (r.status != EFI_SUCCESS) {
                EXPECT_TRUE(no_pages_held());
                return;
            }
            if (fault != nullptr && fault->service == "FreePages")
                return; // the firmware kept the tail it was asked to free
            // Frees by the loaded size, not the announced one. For 3000 bytes that is one page, so
            // a tail of two pages that the loader forgot would still be held and fail the next
            // check.
            free_pages_of(r.size, r.addr);
            EXPECT_TRUE(no_pages_held());
        };
        fake_firmware::sweep_faults(sweep);
    }
}

} // namespace
