// wait_for_key_or_timeout ends with the first key or after the time, gives
// the status of the failing call, and never leaves its timer event open.
#include "efi/graphics/key_wait.h"
#include "tests/unit/efi_graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

using fake_firmware::console_text_utf8;

class KeyWaitTest : public GraphicsTest {};

constexpr EFI_INPUT_KEY kKey = {0, u'y'};
constexpr UINT64 kNoKey = 0;

// The wait ends with the first key in time or at the timeout, and a failing
// call's status ends it at once; the timer event is closed either way.
TEST_F(KeyWaitTest, EndsAtTheFirstKeyOrTheTimeout)
{
    struct Case {
        const char *name;
        uint32_t microseconds;
        UINT64 key_at;  // microseconds; kNoKey: no key
        const char *failing;  // service failing on its first call, or null
        EFI_STATUS status;
        UINT64 clock;  // microseconds when the wait returns
    };
    const Case cases[] = {
        {"no key", 10000000, kNoKey, nullptr, EFI_TIMEOUT, 10000000},
        {"key in time", 10000000, 3000000, nullptr, EFI_SUCCESS, 3000000},
        {"key too late", 10000000, 12000000, nullptr, EFI_TIMEOUT, 10000000},
        {"longest time, no 32-bit wrap", 0xffffffff, kNoKey, nullptr, EFI_TIMEOUT, 0xffffffff},
        {"CreateEvent fails", 10000000, 1, "CreateEvent", EFI_DEVICE_ERROR, 0},
        {"SetTimer fails", 10000000, 1, "SetTimer", EFI_DEVICE_ERROR, 0},
        {"WaitForEvent fails", 10000000, 1, "WaitForEvent", EFI_DEVICE_ERROR, 0},
        {"ReadKeyStroke fails", 10000000, 1, "ReadKeyStroke", EFI_DEVICE_ERROR, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_firmware::reset_graphics_firmware();
        if (c.key_at != kNoKey)
            fake_firmware::queue_key(kKey, c.key_at);
        if (c.failing != nullptr)
            fake_firmware::fail_call(c.failing, 1, EFI_DEVICE_ERROR);

        EFI_INPUT_KEY key = {0xeeee, 0xeeee};
        EXPECT_EQ(wait_for_key_or_timeout(c.microseconds, &key), c.status);

        EXPECT_EQ(fake_firmware::clock_microseconds(), c.clock);
        EXPECT_EQ(fake_firmware::live_events(), 0u);
        if (c.status == EFI_SUCCESS) {
            EXPECT_EQ(key.ScanCode, kKey.ScanCode);
            EXPECT_EQ(key.UnicodeChar, kKey.UnicodeChar);
        }
        EXPECT_EQ(console_text_utf8(), "");
    }
}

// Without console input nothing is created and EFI_UNSUPPORTED returned.
TEST_F(KeyWaitTest, NoConsoleInputIsUnsupported)
{
    fake_firmware::tables().ConIn = nullptr;
    EFI_INPUT_KEY key;
    EXPECT_EQ(wait_for_key_or_timeout(10000000, &key), EFI_UNSUPPORTED);
    EXPECT_EQ(fake_firmware::call_count("CreateEvent"), 0u);
    EXPECT_EQ(fake_firmware::clock_microseconds(), 0u);
}

} // namespace
} // namespace graphics_test
