// "list" prints the heading, the legend, one line per mode that QueryMode
// describes and the prompt, waits up to 10 seconds for a key (or stalls 10
// seconds when it cannot), and keeps the current mode.
#include "tests/unit/efi_graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

using fake_firmware::console_text_utf8;

const std::vector<GraphicsMode> kModes = {
    rgb(1024, 768),
    mode(800, 600, PixelBlueGreenRedReserved8BitPerColor),
    mode(640, 480, PixelBitMask, kMasks565),
    mode(800, 600, PixelBltOnly),
    mode(320, 200, 7),
    mode(100, 100, -1),
    mode(640, 480, PixelBitMask, kMasks555),
};
constexpr UINT32 kCurrent = 2;

const char kHeading[] =
    "Available graphics modes are 0-6\n"
    "  * = current mode\n"
    "  - = unusable mode\n";
const char kModeLines[] =
    "Mode   0   : Resolution 1024x768-rgb\n"
    "Mode   1   : Resolution 800x600-bgr\n"
    "Mode   2 * : Resolution 640x480-16\n"
    "Mode   3  -: Resolution 800x600-blt\n"
    "Mode   4  -: Resolution 320x200-xxx\n"
    "Mode   5   : Resolution 100x100-xxx\n"
    "Mode   6   : Resolution 640x480-16\n";
const char kModeLinesWithoutMode1[] =
    "Mode   0   : Resolution 1024x768-rgb\n"
    "Mode   2 * : Resolution 640x480-16\n"
    "Mode   3  -: Resolution 800x600-blt\n"
    "Mode   4  -: Resolution 320x200-xxx\n"
    "Mode   5   : Resolution 100x100-xxx\n"
    "Mode   6   : Resolution 640x480-16\n";
const char kPrompt[] = "\nPress any key to continue (or wait 10 seconds)\n";
const char kKeyError[] = "EFI stub: ERROR: Unable to read key, continuing in 10 seconds\n";

class ModeListTest : public GraphicsTest {};

// The listing for a key, for no key and for each failing call: the lines
// shown, the text after the prompt, the time waited and the stalls.
TEST_F(ModeListTest, ListsEveryModeAndWaitsForAKey)
{
    struct Case {
        const char *name;
        UINT64 key_at;  // microseconds; 0: no key
        bool no_con_in;
        const char *failing;  // service failing on a call, or null
        unsigned failing_call;
        const char *lines;
        const char *after_prompt;
        UINT64 clock;  // microseconds at the end
        std::vector<UINTN> stalls;
    };
    const Case cases[] = {
        {"wait ends by itself", 0, false, nullptr, 0, kModeLines, "", 10000000, {}},
        {"key pressed", 2500000, false, nullptr, 0, kModeLines, "", 2500000, {}},
        {"query of mode 1 fails", 0, false, "QueryMode", 2, kModeLinesWithoutMode1, "", 10000000,
         {}},
        {"no console input", 0, true, nullptr, 0, kModeLines, kKeyError, 10000000, {10000000}},
        {"wait fails", 0, false, "WaitForEvent", 1, kModeLines, kKeyError, 10000000, {10000000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_firmware::reset_graphics_firmware();
        video_request = video_request_record{kVideoList, 0, 0, 0, 0};
        GraphicsOutput o;
        o.modes = kModes;
        o.current = kCurrent;
        fake_firmware::add_graphics_output(o);
        if (c.key_at != 0)
            fake_firmware::queue_key(EFI_INPUT_KEY{0, u' '}, c.key_at);
        if (c.no_con_in)
            fake_firmware::tables().ConIn = nullptr;
        if (c.failing != nullptr)
            fake_firmware::fail_call(c.failing, c.failing_call, EFI_DEVICE_ERROR);

        const SetupResult result = run_setup();

        EXPECT_EQ(console_text_utf8(),
                  std::string(kHeading) + c.lines + kPrompt + c.after_prompt);
        EXPECT_EQ(fake_firmware::clock_microseconds(), c.clock);
        EXPECT_EQ(fake_firmware::stalls(), c.stalls);
        EXPECT_TRUE(fake_firmware::set_mode_calls().empty());
        EXPECT_EQ(installed(result).width, 640);
        EXPECT_EQ(fake_firmware::live_pools().size(), 1u);  // the record alone
        EXPECT_EQ(fake_firmware::live_events(), 0u);
    }
}

// The heading and the lines carry no level marker: "quiet" does not hide
// them.
TEST_F(ModeListTest, ListIsShownUnderQuiet)
{
    log_threshold = 4;
    video_request = video_request_record{kVideoList, 0, 0, 0, 0};
    GraphicsOutput o;
    o.modes = kModes;
    o.current = kCurrent;
    fake_firmware::add_graphics_output(o);

    run_setup();

    EXPECT_EQ(console_text_utf8(), std::string(kHeading) + kModeLines + kPrompt);
}

} // namespace
} // namespace graphics_test
