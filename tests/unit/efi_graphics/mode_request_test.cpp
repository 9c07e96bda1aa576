// The "video" request picks the mode that is set and described: a mode
// number, a resolution with format and depth, or the largest mode; a
// request that cannot be met prints its error and keeps the current mode.
#include "tests/unit/efi_graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

using fake_firmware::console_text_utf8;

constexpr INT32 kRgb = PixelRedGreenBlueReserved8BitPerColor;
constexpr INT32 kBgr = PixelBlueGreenRedReserved8BitPerColor;
constexpr UINT32 kKeep = 0xffffffff;  // no SetMode expected

class ModeRequestTest : public GraphicsTest {
protected:
    // One output with these modes; runs the setup and checks what every
    // case shares: success, SetMode only for another mode, the described
    // mode, nothing leaked.
    void expect_outcome(const std::vector<GraphicsMode> &modes, UINT32 current, UINT32 set_to,
                        const std::string &message)
    {
        GraphicsOutput o;
        o.modes = modes;
        o.current = current;
        EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = fake_firmware::add_graphics_output(o);

        const SetupResult result = run_setup();

        const auto &calls = fake_firmware::set_mode_calls();
        if (set_to == kKeep) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].gop, gop);
            EXPECT_EQ(calls[0].mode, set_to);
        }
        const GraphicsMode &described = modes[set_to == kKeep ? current : set_to];
        const framebuffer_record &record = installed(result);
        EXPECT_EQ(record.width, described.width);
        EXPECT_EQ(record.height, described.height);
        EXPECT_EQ(console_text_utf8(), message);
        EXPECT_EQ(fake_firmware::live_pools().size(), 1u);  // the record alone
    }
};

// Modes for the mode-number cases; mode 1 is current.
const std::vector<GraphicsMode> kNumbered = {
    rgb(800, 600), rgb(1024, 768), mode(1280, 1024, PixelBltOnly),
    mode(640, 480, PixelBitMask, kMasks565)};

// A mode number is set when it exists, is not the current one and has a
// usable format; otherwise its error is printed and the current mode stays.
TEST_F(ModeRequestTest, ModeNumberIsSetWhenValidAndUsable)
{
    struct Case {
        UINT32 mode;
        unsigned failing_query;  // 0: none
        UINT32 set_to;
        const char *message;
    };
    const Case cases[] = {
        {1, 0, kKeep, ""},
        {0, 0, 0, ""},
        {3, 0, 3, ""},
        {4, 0, kKeep, "EFI stub: ERROR: Requested mode is invalid\n"},
        {0xffffffff, 0, kKeep, "EFI stub: ERROR: Requested mode is invalid\n"},
        {2, 0, kKeep, "EFI stub: ERROR: Invalid PixelFormat\n"},
        {0, 1, kKeep, "EFI stub: ERROR: Couldn't get mode information\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        fake_firmware::reset_graphics_firmware();
        video_request = video_request_record{kVideoModeNumber, c.mode, 0, 0, 0};
        if (c.failing_query != 0)
            fake_firmware::fail_call("QueryMode", c.failing_query, EFI_DEVICE_ERROR);
        expect_outcome(kNumbered, 1, c.set_to, c.message);
    }
}

// Modes for the resolution cases; mode 1 is current.
const std::vector<GraphicsMode> kSizes = {
    rgb(800, 600),
    rgb(1024, 768),
    mode(1280, 1024, kBgr),
    mode(1280, 1024, PixelBitMask, kMasks565),
    mode(640, 480, PixelBitMask, kMasks555),
    mode(1920, 1080, PixelBltOnly),
    rgb(1920, 1080),
};

// A resolution picks the mode of that size whose format and depth
// match what is asked; none matching prints its error and keeps the mode.
TEST_F(ModeRequestTest, ResolutionIsMatchedWithItsFormatAndDepth)
{
    const char *const kNoMatch = "EFI stub: ERROR: Couldn't find requested mode\n";
    struct Case {
        UINT32 width, height;
        INT32 format;
        uint8_t depth;
        unsigned failing_query;  // 0: none
        UINT32 set_to;
        const char *message;
    };
    const Case cases[] = {
        {1024, 768, -1, 0, 0, kKeep, ""},
        {1024, 768, kRgb, 32, 0, kKeep, ""},
        {1024, 768, kBgr, 0, 0, kKeep, kNoMatch},
        {1280, 1024, -1, 0, 0, 2, ""},
        {1280, 1024, -1, 16, 0, 3, ""},
        {1280, 1024, kBgr, 32, 0, 2, ""},
        {1280, 1024, kRgb, 0, 0, kKeep, kNoMatch},
        {1280, 1024, -1, 24, 0, kKeep, kNoMatch},
        // The span of 0xf800|0x03e0|0x001f is 16 bits, although the
        // channels add up to 15.
        {640, 480, -1, 16, 0, 4, ""},
        {640, 480, -1, 15, 0, kKeep, kNoMatch},
        {1920, 1080, -1, 0, 0, 6, ""},
        {800, 600, -1, 0, 0, 0, ""},
        {1024, 600, -1, 0, 0, kKeep, kNoMatch},
        // The query of mode 2 fails: the next match is taken.
        {1280, 1024, -1, 0, 2, 3, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format
                                        << " depth " << int(c.depth) << " failing query "
                                        << c.failing_query);
        fake_firmware::reset_graphics_firmware();
        video_request = video_request_record{kVideoResolution, c.width, c.height, c.format, c.depth};
        if (c.failing_query != 0)
            fake_firmware::fail_call("QueryMode", c.failing_query, EFI_DEVICE_ERROR);
        expect_outcome(kSizes, 1, c.set_to, c.message);
        if (c.set_to == kKeep && c.message[0] == '\0') {
            EXPECT_EQ(fake_firmware::call_count("QueryMode"), 0u) << "the current mode needs no query";
        }
    }
}

// Auto: a larger area wins whatever its depth, at equal area a higher depth,
// at equal area and depth the current mode or the first found stays.
TEST_F(ModeRequestTest, AutoPicksTheLargestAreaThenTheDeepest)
{
    struct Case {
        const char *name;
        std::vector<GraphicsMode> modes;
        UINT32 current;
        unsigned failing_query;  // 0: none
        UINT32 set_to;
    };
    const Case cases[] = {
        {"larger area, then more depth, not less",
         {rgb(1024, 768), rgb(1024, 768), mode(1280, 1024, PixelBitMask, kMasks565),
          rgb(1280, 1024), mode(1280, 1024, PixelBitMask, kMasks565)},
         0, 0, 3},
        {"equal area, lower depth", {rgb(1024, 768), mode(1024, 768, PixelBitMask, kMasks565)}, 0,
         0, kKeep},
        {"equal area, higher depth", {mode(640, 480, PixelBitMask, kMasks565), rgb(320, 200),
                                      rgb(640, 480)},
         0, 0, 2},
        {"larger area, lower depth", {rgb(800, 600), mode(1024, 768, PixelBitMask, kMasks565)}, 0,
         0, 1},
        {"current is the largest", {rgb(640, 480), rgb(1920, 1080), rgb(800, 600)}, 1, 0, kKeep},
        {"blt only is skipped", {rgb(1024, 768), mode(2048, 2048, PixelBltOnly)}, 0, 0, kKeep},
        {"area wraps to 0", {rgb(800, 600), rgb(65536, 65536)}, 0, 0, kKeep},
        {"failed query is skipped", {rgb(800, 600), rgb(1920, 1080), rgb(1024, 768)}, 0, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_firmware::reset_graphics_firmware();
        video_request = video_request_record{kVideoAuto, 0, 0, 0, 0};
        if (c.failing_query != 0)
            fake_firmware::fail_call("QueryMode", c.failing_query, EFI_DEVICE_ERROR);
        expect_outcome(c.modes, c.current, c.set_to, "");
    }
}

// Without a request, or with a kind the parser never writes, the current
// mode stays and no mode is queried.
TEST_F(ModeRequestTest, NoRequestKeepsCurrentMode)
{
    for (uint32_t kind : {uint32_t{kVideoNoRequest}, uint32_t{7}}) {
        SCOPED_TRACE(kind);
        fake_firmware::reset_graphics_firmware();
        video_request = video_request_record{kind, 0, 800, 600, 0};
        expect_outcome(kSizes, 1, kKeep, "");
        EXPECT_EQ(fake_firmware::call_count("QueryMode"), 0u);
    }
}

// A failed SetMode prints its error; the mode the firmware still reports is
// described and the setup succeeds.
TEST_F(ModeRequestTest, FailedSetModeDescribesCurrentMode)
{
    video_request = video_request_record{kVideoModeNumber, 0, 0, 0, 0};
    GraphicsOutput o;
    o.modes = kNumbered;
    o.current = 1;
    fake_firmware::add_graphics_output(o);
    fake_firmware::fail_call("SetMode", 1, EFI_DEVICE_ERROR);

    const SetupResult result = run_setup();

    EXPECT_EQ(fake_firmware::call_count("SetMode"), 1u);
    EXPECT_EQ(installed(result).width, 1024);
    EXPECT_EQ(console_text_utf8(), "EFI stub: ERROR: Failed to set requested mode\n");
    EXPECT_EQ(fake_firmware::live_pools().size(), 1u);
}

} // namespace
} // namespace graphics_test
