// The graphics output described is the first usable one that is also a
// console-output device, else the first usable one; with none usable the
// setup fails, silently and without leaks, and the table is gone.
#include "tests/unit/efi_graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

using fake_firmware::console_text_utf8;

class OutputChoiceTest : public GraphicsTest {};

GraphicsOutput output(UINT32 width, INT32 format, bool console)
{
    GraphicsOutput o;
    o.modes = {mode(width, 100, format)};
    o.console_out_device = console;
    return o;
}

TEST_F(OutputChoiceTest, ConsoleDeviceFirstThenFirstUsable)
{
    constexpr INT32 kRgb = PixelRedGreenBlueReserved8BitPerColor;
    struct Case {
        const char *name;
        std::vector<GraphicsOutput> outputs;
        EFI_STATUS status;
        uint16_t width;  // of the output described
        unsigned failing_handle_protocol = 0;  // that HandleProtocol call fails
    };
    const Case cases[] = {
        {"second is console", {output(100, kRgb, false), output(200, kRgb, true)}, EFI_SUCCESS, 200},
        {"neither is console", {output(100, kRgb, false), output(200, kRgb, false)}, EFI_SUCCESS,
         100},
        {"both are console", {output(100, kRgb, true), output(200, kRgb, true)}, EFI_SUCCESS, 100},
        {"console output is blt only",
         {output(100, PixelBltOnly, true), output(200, kRgb, false)}, EFI_SUCCESS, 200},
        {"console after a usable one",
         {output(100, PixelBitMask, false), output(200, PixelBltOnly, false),
          output(300, PixelBlueGreenRedReserved8BitPerColor, true)},
         EFI_SUCCESS, 300},
        {"negative format counts as usable", {output(100, PixelBltOnly, true), output(200, -1, false)},
         EFI_SUCCESS, 200},
        // Calls: first output's protocol, its console GUID, second output's
        // protocol: that one cannot be read, so the first stays the choice.
        {"console output unreadable", {output(100, kRgb, false), output(200, kRgb, true)},
         EFI_SUCCESS, 100, 3},
        {"all blt only", {output(100, PixelBltOnly, true), output(200, PixelBltOnly, false)},
         EFI_NOT_FOUND, 0},
        {"format above blt", {output(100, PixelFormatMax, false), output(200, 0x7fffffff, true)},
         EFI_NOT_FOUND, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_firmware::reset_graphics_firmware();
        for (const GraphicsOutput &o : c.outputs)
            fake_firmware::add_graphics_output(o);
        if (c.failing_handle_protocol != 0)
            fake_firmware::fail_call("HandleProtocol", c.failing_handle_protocol, EFI_DEVICE_ERROR);

        const SetupResult result = run_setup();

        EXPECT_EQ(result.status, c.status);
        if (c.status == EFI_SUCCESS) {
            EXPECT_EQ(installed(result).width, c.width);
            EXPECT_EQ(fake_firmware::live_pools().size(), 1u);  // the record alone
        } else {
            EXPECT_EQ(fake_firmware::config_table(ORVEX_EFI_FRAMEBUFFER_TABLE_GUID), nullptr);
            EXPECT_TRUE(fake_firmware::live_pools().empty());
        }
        EXPECT_EQ(console_text_utf8(), "");
        EXPECT_TRUE(fake_firmware::set_mode_calls().empty());
    }
}

EFI_LOCATE_HANDLE real_locate_handle;

// A firmware whose filled-in handle list claims far more bytes than the
// buffer it was given.
EFI_STATUS EFIAPI overstating_locate_handle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *guid,
                                            VOID *key, UINTN *size, EFI_HANDLE *buffer)
{
    const EFI_STATUS status = real_locate_handle(type, guid, key, size, buffer);
    if (status == EFI_SUCCESS && buffer != nullptr)
        *size += 64 * sizeof(EFI_HANDLE);
    return status;
}

// The scan reads no handle beyond the buffer, whatever size the list reports.
TEST_F(OutputChoiceTest, HandleListBoundedByItsBuffer)
{
    fake_firmware::add_graphics_output(output(100, PixelRedGreenBlueReserved8BitPerColor, false));
    real_locate_handle = system_table->BootServices->LocateHandle;
    system_table->BootServices->LocateHandle = overstating_locate_handle;

    const SetupResult result = run_setup();

    system_table->BootServices->LocateHandle = real_locate_handle;
    EXPECT_EQ(installed(result).width, 100);
    EXPECT_EQ(fake_firmware::call_count("HandleProtocol"), 2u);  // its protocol, the console GUID
}

} // namespace
} // namespace graphics_test
