// load_options_to_cmdline: the UTF-16 load options up to a NUL or line feed
// become UTF-8 of at most 1023 bytes, cut only before a blank outside double
// quotes, in an EfiLoaderData pool buffer whose text length + 1 is reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "efi/cmdline/load_options.h"
#include "tests/unit/fake_firmware/fake_firmware.h"

namespace {

// Load options are built in memory, converted, and judged by four results: the text, the reported
// size, the one live pool block and the console output. A table drives most of this, with a
// firmware reset before each case so that blocks and messages of the previous one do not count.
// Two short tests add a null option pointer and a failed allocation.
constexpr int kNoMessage = -1;

std::u16string repeat(size_t n, char16_t unit)
{
    return std::u16string(n, unit);
}

// The text is pure ASCII, so widening it byte by byte gives the right UTF-16 units.
std::u16string too_long_message(int bytes)
{
    const std::string text =
        "EFI stub: ERROR: Command line is too long: truncated to " + std::to_string(bytes) +
        " bytes\r\n";
    return std::u16string(text.begin(), text.end());
}

class LoadOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { fake_firmware::reset(); }

    // The image merely points at the units, so the caller's string has to outlive the conversion.
    static EFI_LOADED_IMAGE_PROTOCOL image_with(const char16_t *units, uint32_t size_bytes)
    {
        EFI_LOADED_IMAGE_PROTOCOL image{};
        image.LoadOptions = const_cast<char16_t *>(units);
        image.LoadOptionsSize = size_bytes;
        return image;
    }
};

struct Case {
    const char *name;
    std::u16string units;
    // In bytes, not units, so that a case can give an odd size: 5 bytes of "abc" hold two whole
    // units.
    int64_t size_bytes;  // -1: all units
    std::string expected;
    // 0 is a real length here, reported when there is no blank to cut at, which is why kNoMessage
    // is -1.
    int message;         // the length that the too-long error reports
    // For "a", 0xd800 and a NUL, the three bytes of a U+FFFD are counted but not written: the
    // block has 1 + 3 + 1 = 5 bytes while the reported size is 2.
    size_t unused = 0;   // counted bytes that the formatter does not write
};

// The text, the reported size, the pool block and the too-long message for
// each shape of load options.
TEST_F(LoadOptionsTest, ConvertsCutsAndReportsTheLength)
{
    const std::string a1000(1000, 'a');
    const std::string a1023(1023, 'a');
    // Texts with a NUL inside pass an explicit length, as the constructor would otherwise stop
    // there. Literals such as "\xdc00" "a" are split because a hex escape swallows following hex
    // digits. In the 1030-character case the blank at offset 1022 lies inside an open quote, so
    // the cut falls back to offset 1000. A two-byte character at offset 1022 makes 1024 bytes, one
    // too many, and the blank at 1021 becomes the cut.
    const std::vector<Case> cases = {
        {"empty load options", u"", -1, "", kNoMessage},
        {"size below 2 bytes", u"ab", 1, "", kNoMessage},
        {"size 0", u"ab", 0, "", kNoMessage},
        {"an odd size is rounded down to whole units", u"abc", 5, "ab", kNoMessage},
        {"plain text", u"root=/dev/vda quiet", -1, "root=/dev/vda quiet", kNoMessage},
        {"a NUL ends the text before the size does", std::u16string(u"ab\0cd", 5), -1, "ab",
         kNoMessage},
        {"a line feed ends it, a carriage return stays", u"ab\r\ncd", -1, "ab\r", kNoMessage},
        {"quotes stay in the text", u"a=\"b c\"", -1, "a=\"b c\"", kNoMessage},
        {"two- and three-byte units", u"\u00e9\u20ac\u00a0", -1, "\xc3\xa9\xe2\x82\xac\xc2\xa0",
         kNoMessage},
        {"a surrogate pair is one four-byte character", u"\U0001F600", -1, "\xf0\x9f\x98\x80",
         kNoMessage},
        {"a lone low surrogate becomes U+FFFD", u"\xdc00" "a", -1, "\xef\xbf\xbd" "a", kNoMessage},
        {"a lone high surrogate becomes U+FFFD", u"\xd800" "a", -1, "\xef\xbf\xbd" "a",
         kNoMessage},
        {"two high surrogates, then a pair", u"\xd800\xd83d\xde00", -1,
         "\xef\xbf\xbd\xf0\x9f\x98\x80", kNoMessage},
        {"a high surrogate as the last unit is dropped", u"a\xd800", -1, "a", kNoMessage},
        {"a lone high surrogate last before the NUL is not written",
         std::u16string(u"a\xd800\0", 3), -1, "a", kNoMessage, 3},
        {"1023 characters are taken whole", repeat(1023, u'a'), -1, a1023, kNoMessage},
        {"1024 characters without a blank give nothing", repeat(1024, u'a'), -1, "", 0},
        {"a blank as the 1024th character is dropped", repeat(1023, u'a') + u" ", -1, a1023,
         1023},
        {"1030 characters are cut at the last blank outside quotes",
         repeat(1000, u'a') + u" \"" + repeat(20, u'b') + u" " + repeat(7, u'b'), -1, a1000,
         1000},
        {"a blank inside quotes is no cut point", u"\"" + repeat(1022, u'a') + u" b\"", -1, "",
         0},
        {"a two-byte character crossing the limit", repeat(1021, u'a') + u" \u00e9", -1,
         std::string(1021, 'a'), 1021},
        {"a pair crossing the limit", repeat(1020, u'a') + u" \U0001F600", -1,
         std::string(1020, 'a'), 1020},
        {"a lone high surrogate just before the cut is not written",
         repeat(1020, u'a') + u"\xd800 b", -1, std::string(1020, 'a'), 1020, 3},
        {"the walk ends at the NUL before the limit",
         repeat(1000, u'a') + std::u16string(1, u'\0') + repeat(100, u'b'), -1, a1000,
         kNoMessage},
    };
    for (const Case &c : cases) {
        fake_firmware::reset();
        const uint32_t size =
            c.size_bytes < 0 ? static_cast<uint32_t>(c.units.size() * 2) : c.size_bytes;
        const EFI_LOADED_IMAGE_PROTOCOL image = image_with(c.units.c_str(), size);
        // No valid result is negative, so a size that was never written shows up.
        int32_t reported = -7;
        const char *cmdline = load_options_to_cmdline(&image, &reported);
        // Fatal, because building a std::string from a null pointer below is undefined.
        ASSERT_NE(cmdline, nullptr) << c.name;
        EXPECT_EQ(std::string(cmdline), c.expected) << c.name;
        EXPECT_EQ(reported, static_cast<int32_t>(c.expected.size() + 1)) << c.name;

        const auto pools = fake_firmware::live_pools();
        // Fatal as well, since pools[0] does not exist in an empty list.
        ASSERT_EQ(pools.size(), 1u) << c.name;
        EXPECT_EQ(pools[0].address, cmdline) << c.name;
        EXPECT_EQ(pools[0].size, c.expected.size() + c.unused + 1) << c.name;
        EXPECT_EQ(pools[0].type, EfiLoaderData) << c.name;

        const std::u16string message = c.message == kNoMessage ? u"" : too_long_message(c.message);
        EXPECT_TRUE(fake_firmware::console_text() == message) << c.name;
    }
}

// Null load options give an empty line in a 1-byte block, size 1.
TEST_F(LoadOptionsTest, NullLoadOptionsGiveAnEmptyLine)
{
    // The size of 100 is deliberately not 0: the null pointer alone must lead to the empty line,
    // without a read of the claimed bytes.
    const EFI_LOADED_IMAGE_PROTOCOL image = image_with(nullptr, 100);
    int32_t reported = -7;
    const char *cmdline = load_options_to_cmdline(&image, &reported);
    ASSERT_NE(cmdline, nullptr);
    EXPECT_STREQ(cmdline, "");
    EXPECT_EQ(reported, 1);
    ASSERT_EQ(fake_firmware::live_pools().size(), 1u);
    EXPECT_EQ(fake_firmware::live_pools()[0].size, 1u);
}

// A failed allocation returns null, prints nothing, leaves the size alone.
TEST_F(LoadOptionsTest, FailedAllocationReturnsNull)
{
    // Makes the first AllocatePool call fail; the options themselves are valid, five units in 10
    // bytes.
    fake_firmware::fail_call("AllocatePool", 1, EFI_OUT_OF_RESOURCES);
    const std::u16string units = u"quiet";
    const EFI_LOADED_IMAGE_PROTOCOL image = image_with(units.c_str(), 10);
    int32_t reported = -7;
    EXPECT_EQ(load_options_to_cmdline(&image, &reported), nullptr);
    // Still the starting value, so a caller cannot take a size from a failed conversion.
    EXPECT_EQ(reported, -7);
    EXPECT_TRUE(fake_firmware::live_pools().empty());
    EXPECT_TRUE(fake_firmware::console_text().empty());
}

}
