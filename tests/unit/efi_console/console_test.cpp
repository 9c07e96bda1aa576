// console_write_utf8: UTF-8 to UTF-16 with CR before LF, invalid bytes as
// ISO 8859-1 units, and chunks of at most 127 units flushed at 126.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi/console/console.h"
#include "tests/unit/fake_firmware/fake_firmware.h"

namespace {

// Strings go through console_write_utf8, and the fake firmware gives back what its OutputString
// received, either joined into one text or as separate chunks. The fixture resets the firmware
// before each test, and the loops reset it again per case, because chunks pile up from call to
// call. Decoding and chunk sizes are checked from tables; the remaining tests make OutputString
// fail and cover the direct UTF-16 path.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { fake_firmware::reset(); }
};

struct Case {
    const char *name;
    const char *input;
    std::u16string expected;
};

// The units that reach the console, valid and invalid input alike.
TEST_F(ConsoleTest, ConvertsUtf8AndShowsBadBytesAsTheirValue)
{
    // Some literals are split, as in "a\x80" "b", because b would otherwise count as a further hex
    // digit. The bytes c0 af would decode to 0x2f, but the overlong form is refused and both bytes
    // appear as units of their own. After a refused e2 decoding resumes at the very next byte, so
    // a valid c3 a9 further on still gives one unit.
    const Case cases[] = {
        {"line feed gets a carriage return", "a\nb", u"a\r\nb"},
        {"two-byte sequence", "\xC3\xA9", u"\u00E9"},
        {"three-byte sequence", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte sequence becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"missing continuation byte", "\xC3(", u"\u00C3("},
        {"overlong two-byte form", "\xC0\xAF", u"\u00C0\u00AF"},
        {"overlong three-byte form", "\xE0\x80\xAF", u"\u00E0\u0080\u00AF"},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", u"\u00F0\u008F\u00BF\u00BF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
        {"stray continuation byte", "a\x80" "b", u"a\u0080b"},
        {"five leading ones", "\xF8\x88\x80\x80\x80", u"\u00F8\u0088\u0080\u0080\u0080"},
        {"sequence cut by the end", "\xE2\x82", u"\u00E2\u0082"},
        {"bytes after a refused lead byte are taken one by one", "\xE2(\xC3\xA9", u"\u00E2(\u00E9"},
        {"byte 0xFF", "\xFF", u"\u00FF"},
    };
    for (const Case &c : cases) {
        fake_firmware::reset();
        console_write_utf8(c.input);
        EXPECT_EQ(fake_firmware::console_text(), c.expected) << c.name;
        // These texts are far shorter than 126 units, so they have to arrive in a single call.
        EXPECT_EQ(fake_firmware::console_chunks().size(), 1u) << c.name;
    }
}

struct ChunkCase {
    const char *name;
    std::string input;
    // Counted in UTF-16 units, with the added carriage returns and both halves of a pair included.
    std::vector<size_t> chunk_units;
};

// A chunk goes out at 126 pending units or at the end; CR LF and surrogate
// pairs never straddle two chunks.
TEST_F(ConsoleTest, ChunksAreFlushedAt126Units)
{
    // The limit is checked after a whole character: 125 units plus CR LF make a chunk of 127,
    // while 124 plus CR LF make exactly 126. Of 64 line feeds, 63 fill the first chunk with 126
    // units and the last one leaves 2.
    const ChunkCase cases[] = {
        {"200 ASCII bytes", std::string(200, 'x'), {126, 74}},
        {"exactly 126", std::string(126, 'x'), {126}},
        {"127", std::string(127, 'x'), {126, 1}},
        {"line feed as the 126th character", std::string(125, 'x') + "\nyz", {127, 2}},
        {"line feed as the 125th character", std::string(124, 'x') + "\nyz", {126, 2}},
        {"surrogate pair as the 126th character", std::string(125, 'x') + "\xF0\x9F\x98\x80" "y",
         {127, 1}},
        {"only line feeds", std::string(64, '\n'), {126, 2}},
        {"empty text makes no call", "", {}},
    };
    for (const ChunkCase &c : cases) {
        fake_firmware::reset();
        console_write_utf8(c.input.c_str());
        std::vector<size_t> sizes;
        for (const std::u16string &chunk : fake_firmware::console_chunks())
            sizes.push_back(chunk.size());
        EXPECT_EQ(sizes, c.chunk_units) << c.name;
    }
    fake_firmware::reset();
    const std::string pair_at_end = std::string(125, 'x') + "\xF0\x9F\x98\x80";
    console_write_utf8(pair_at_end.c_str());
    ASSERT_EQ(fake_firmware::console_chunks().size(), 1u);
    // The sizes alone would not show a damaged pair, so both halves after the 125 letters are
    // compared.
    EXPECT_EQ(fake_firmware::console_chunks()[0].substr(125), u"\xD83D\xDE00");
}

// A failed OutputString loses that chunk only.
TEST_F(ConsoleTest, FailedChunkIsLostAndTheRestIsWritten)
{
    fake_firmware::fail_call("OutputString", 1, EFI_UNSUPPORTED);
    const std::string text = std::string(126, 'a') + std::string(3, 'b');
    console_write_utf8(text.c_str());
    // Two calls, for 126 and 3 units: the failure neither stops the writer nor makes it retry.
    EXPECT_EQ(fake_firmware::call_count("OutputString"), 2u);
    EXPECT_EQ(fake_firmware::console_chunks(), std::vector<std::u16string>{u"bbb"});
}

// console_write_utf16 passes the text and ConOut itself, and returns the
// console's status.
TEST_F(ConsoleTest, Utf16GoesToConOutWithItsStatus)
{
    EXPECT_EQ(console_write_utf16(u"plain"), EFI_SUCCESS);
    // The number counts calls since the reset, so with "plain" already written the second call is
    // the one for "lost".
    fake_firmware::fail_call("OutputString", 2, EFI_LOAD_ERROR);
    EXPECT_EQ(console_write_utf16(u"lost"), EFI_LOAD_ERROR);
    EXPECT_EQ(fake_firmware::console_chunks(), std::vector<std::u16string>{u"plain"});
}

} // namespace
