// log_printf: level markers against log_threshold, the "EFI stub: " prefix,
// the 255-byte limit with its truncation notice, and the results.
#include <gtest/gtest.h>

#include <string>

#include "efi/console/log_printf.h"
#include "tests/unit/fake_firmware/fake_firmware.h"

namespace {

// Read before any test runs; the tests below change the threshold.
const int32_t initial_threshold = log_threshold;

class LogPrintfTest : public ::testing::Test {
protected:
    void SetUp() override { fake_firmware::reset(); }
    void TearDown() override { log_threshold = 7; }
};

std::u16string widen(const std::string &ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The image starts with the threshold that hides debug messages only.
TEST_F(LogPrintfTest, ThresholdStartsAtSeven)
{
    EXPECT_EQ(initial_threshold, 7);
}

struct Case {
    int32_t threshold;
    const char *format;
    const char *expected; // console text, CR LF as written
    int result;
};

// Which messages each threshold shows, with which prefix and result.
TEST_F(LogPrintfTest, ThresholdDecidesWhatShowsAndWithWhichPrefix)
{
    const Case cases[] = {
        {7, "\x01" "3ERROR: e %d\n", "EFI stub: ERROR: e 1\r\n", 11},
        {7, "\x01" "4WARNING: w\n", "EFI stub: WARNING: w\r\n", 11},
        {7, "\x01" "6info\n", "EFI stub: info\r\n", 5},
        {7, "\x01" "7DEBUG: d\n", "", 0},
        {7, "\x01" "0level zero\n", "EFI stub: level zero\r\n", 11},
        {7, "plain %d\n", "plain 1\r\n", 8},
        {7, "\x01" "cno level\n", "no level\r\n", 9},
        {7, "\x01" "8not a marker", "\x01" "8not a marker", 14},
        {7, "\x01", "\x01", 1},
        {4, "\x01" "3ERROR: e %d\n", "EFI stub: ERROR: e 1\r\n", 11},
        {4, "\x01" "4WARNING: w\n", "", 0},
        {4, "\x01" "6info\n", "", 0},
        {4, "plain %d\n", "plain 1\r\n", 8},
        {4, "\x01" "cno level\n", "no level\r\n", 9},
        {10, "\x01" "7DEBUG: d\n", "EFI stub: DEBUG: d\r\n", 9},
        {10, "\x01" "6info\n", "EFI stub: info\r\n", 5},
        {10, "plain %d\n", "plain 1\r\n", 8},
    };
    for (const Case &c : cases) {
        fake_firmware::reset();
        log_threshold = c.threshold;
        const int result = log_printf(c.format, 1);
        EXPECT_EQ(result, c.result) << c.threshold << " " << c.format;
        EXPECT_EQ(fake_firmware::console_text(), widen(c.expected)) << c.threshold << " " << c.format;
    }
}

// A dropped message reads no argument and makes no console call.
TEST_F(LogPrintfTest, DroppedMessageTouchesNothing)
{
    const char *bad = reinterpret_cast<const char *>(1);
    EXPECT_EQ(log_printf("\x01" "7%s", bad), 0);
    EXPECT_EQ(fake_firmware::call_count("OutputString"), 0u);
}

struct LengthCase {
    const char *marker;
    size_t length;
    const char *prefix;
    const char *notice;
    int result;
};

// 255 formatted bytes are shown whole; 256 or more show 255 bytes and the
// notice on the same line.
TEST_F(LogPrintfTest, MessagesAreCutAfter255Bytes)
{
    const LengthCase cases[] = {
        {"", 255, "", "", 255},
        {"", 256, "", "[Message truncated]\r\n", -1},
        {"", 1000, "", "[Message truncated]\r\n", -1},
        {"\x01" "3", 255, "EFI stub: ", "", 255},
        {"\x01" "3", 256, "EFI stub: ", "[Message truncated]\r\n", -1},
    };
    for (const LengthCase &c : cases) {
        fake_firmware::reset();
        const std::string body(c.length, 'm');
        const std::string format = std::string(c.marker) + "%s";
        const int result = log_printf(format.c_str(), body.c_str());
        EXPECT_EQ(result, c.result) << c.marker << c.length;
        const std::string shown = c.prefix + body.substr(0, 255) + c.notice;
        EXPECT_EQ(fake_firmware::console_text(), widen(shown)) << c.marker << c.length;
    }
}

} // namespace
