// Any one firmware call on the graphics path failing leaves the boot going:
// the setup either succeeds with its table installed or fails with the
// table removed, and no pool block or event outlives it.
#include "tests/unit/efi_graphics/graphics_fixture.h"
#include "tests/unit/fake_firmware/fault_sweep.h"

namespace graphics_test {
namespace {

using fake_firmware::console_text_utf8;

struct Scenario {
    const char *name;
    video_request_record request;
};
const Scenario kScenarios[] = {
    {"mode number", {kVideoModeNumber, 1, 0, 0, 0}},
    {"resolution", {kVideoResolution, 1280, 1024, -1, 0}},
    {"auto", {kVideoAuto, 0, 0, 0, 0}},
    {"list", {kVideoList, 0, 0, 0, 0}},
};

class GraphicsFaultsTest : public GraphicsTest {
protected:
    // Two outputs, the second a console-output device; a key after 1 s.
    void build_firmware(const Scenario &s)
    {
        fake_firmware::reset_graphics_firmware();
        video_request = s.request;
        GraphicsOutput first;
        first.modes = {rgb(800, 600), rgb(1024, 768)};
        fake_firmware::add_graphics_output(first);
        GraphicsOutput second;
        second.modes = {rgb(640, 480), rgb(1280, 1024), mode(800, 600, PixelBltOnly)};
        second.console_out_device = true;
        fake_firmware::add_graphics_output(second);
        fake_firmware::queue_key(EFI_INPUT_KEY{0, u'\r'}, 1000000);
    }
};

// In each scenario every call fails once. FreePool and CloseEvent are
// spared: when they fail, the block or the event stays with the firmware,
// which the code cannot help.
TEST_F(GraphicsFaultsTest, AnyFailedCallLeavesTheTableOrNothing)
{
    for (const Scenario &s : kScenarios) {
        SCOPED_TRACE(s.name);
        fake_firmware::FaultSweep sweep;
        sweep.set_up = [&] { build_firmware(s); };
        sweep.failures = fake_firmware::every_call_fails_with(EFI_DEVICE_ERROR,
                                                              {"FreePool", "CloseEvent"});
        sweep.run = [&](const fake_firmware::Fault *fault) {
            const SetupResult result = run_setup();
            if (fault == nullptr) {
                ASSERT_EQ(result.status, EFI_SUCCESS);
                return;
            }
            const void *table = fake_firmware::config_table(ORVEX_EFI_FRAMEBUFFER_TABLE_GUID);
            const auto pools = fake_firmware::live_pools();
            if (result.status == EFI_SUCCESS) {
                EXPECT_EQ(table, result.record);
                ASSERT_EQ(pools.size(), 1u);
                EXPECT_EQ(pools[0].address, static_cast<void *>(result.record));
                EXPECT_EQ(static_cast<const framebuffer_record *>(table)->video_type, 0x70);
            } else {
                EXPECT_EQ(table, nullptr);
                EXPECT_TRUE(pools.empty());
            }
            EXPECT_EQ(fake_firmware::live_events(), 0u);
        };
        fake_firmware::sweep_faults(sweep);
    }
}

// The failures that end the setup, and those that only change the outcome.
TEST_F(GraphicsFaultsTest, EarlyFailuresEndTheSetupLaterOnesOnlyPrint)
{
    struct Case {
        const char *service;
        unsigned call;
        EFI_STATUS status;
        const char *message;
    };
    const Case cases[] = {
        {"LocateHandle", 1, EFI_DEVICE_ERROR, ""},           // size query: no table
        {"AllocatePool", 1, EFI_OUT_OF_RESOURCES, ""},   // record
        {"InstallConfigurationTable", 1, EFI_OUT_OF_RESOURCES, ""},
        {"AllocatePool", 2, EFI_DEVICE_ERROR, ""},           // handle buffer
        {"LocateHandle", 2, EFI_DEVICE_ERROR, ""},           // handle list
        {"SetMode", 1, EFI_SUCCESS, "EFI stub: ERROR: Failed to set requested mode\n"},
        {"QueryMode", 1, EFI_SUCCESS, "EFI stub: ERROR: Couldn't get mode information\n"},
        {"AllocatePool", 3, EFI_SUCCESS, "EFI stub: ERROR: Couldn't get mode information\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.service << " call " << c.call);
        build_firmware(kScenarios[0]);
        fake_firmware::fail_call(c.service, c.call, c.status == EFI_SUCCESS ? EFI_DEVICE_ERROR : c.status);
        EXPECT_EQ(run_setup().status, c.status);
        EXPECT_EQ(console_text_utf8(), c.message);
    }
}

} // namespace
} // namespace graphics_test
