// vsnprintf and snprintf: conversions, flags, widths, precisions, lengths,
// UTF-16 arguments and cut buffers, as tables of (call, bytes, result).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "efi/console/format.h"
#include "tests/unit/efi_console/c_library_format.h"

namespace {

using Call = std::function<int(char *buffer, uint32_t size)>;

// The format string travels inside __VA_ARGS__, so a call without further arguments, such as
// FORMAT("hello"), needs no stray comma. The lambda captures nothing, so string arguments have to
// be literals or arrays at namespace scope like those below; a local array of a test would not
// compile. The arguments are evaluated when the row runs, not when the table is built.
#define FORMAT(...) [](char *b, uint32_t n) { return snprintf(b, n, __VA_ARGS__); }

// U+1F600: 0x10000 + (0x3D << 10) + 0x200, which is F0 9F 98 80 in UTF-8.
const char16_t kPair[] = {0xD83D, 0xDE00, 0};
// The unit after the high surrogate is the terminator, so looking for the second half of a pair
// must not run past the end of the string.
const char16_t kLoneHigh[] = {0xD800, 0};
// A high surrogate followed by an ordinary character: it becomes U+FFFD (EF BF BD), and the 'a'
// must still come out after it.
const char16_t kHighThenA[] = {0xD800, u'a', 0};
const char16_t kLoneLow[] = {0xDC00, u'b', 0};
// One, two and two UTF-8 bytes, five in all. Precisions 2 and 3 therefore fall inside and just
// after the first two-byte character.
const char16_t kAWithAcutes[] = {u'a', 0xE9, 0xE9, 0};

// One row of the table for complete output. The expected text leaves out the terminator, which the
// loop checks separately.
struct Case {
    const char *name;
    Call call;
    // A std::string because output may contain zero bytes: %c of 0 expects one, and has to be
    // built with an explicit length.
    std::string expected;
    int result;
};

// Each call's complete output and result, in a buffer with room to spare.
TEST(Format, GivesTheCompleteOutputAndItsLength)
{
    // Narrowing comes before everything else: 256 under hh is 0, so precision 0 prints no digit;
    // 0x18000 under h keeps 0x8000, which is -32768; 0x141 under %c keeps 0x41, 'A'. For '#' with
    // o, 8 is "10" and gains a zero, but at precision 5 it is already "00010" and gains none. A
    // high surrogate needs four bytes of precision left even when it ends up as the three-byte
    // U+FFFD: %.3ls of one gives nothing, while %.4ls gives U+FFFD and the 'a' after it.
    const Case cases[] = {
        {"zero padding after the sign", FORMAT("%05d", -42), "-0042", 5},
        {"'-' clears '0'", FORMAT("%-05d", -42), "-42  ", 5},
        {"plus sign", FORMAT("%+d", 5), "+5", 2},
        {"space sign", FORMAT("% d", 5), " 5", 2},
        {"'+' wins over ' '", FORMAT("% +d", 5), "+5", 2},
        {"space sign takes a column of zero padding", FORMAT("% 05d", 3), " 0003", 5},
        {"sign alone for 0 at precision 0", FORMAT("%+.0d", 0), "+", 1},
        {"no digit for 0 at precision 0", FORMAT("%.0d", 0), "", 0},
        {"hh narrows before precision 0", FORMAT("%.0hhu|%.0hhu", 0, 256), "|", 1},
        {"zero", FORMAT("%d", 0), "0", 1},
        {"precision pads the digits", FORMAT("%.10d", -5), "-0000000005", 11},
        {"width around precision", FORMAT("%8.3d", 5), "     005", 8},
        {"left-justified with sign", FORMAT("%-+5d|", 3), "+3   |", 6},
        {"present precision clears '0'", FORMAT("%06.2d", 7), "    07", 6},
        {"i is d", FORMAT("%i", -7), "-7", 2},
        {"%#x of 0 keeps the prefix", FORMAT("%#x", 0), "0x0", 3},
        {"%#.0x of 0 gives nothing", FORMAT("%#.0x", 0), "", 0},
        {"prefix before zero padding", FORMAT("%#06x", 0xAB), "0x00ab", 6},
        {"upper-case prefix and digits", FORMAT("%#X", 0xAB), "0XAB", 4},
        {"'#' on o adds one leading zero", FORMAT("%#o", 8), "010", 3},
        {"'#' on o of 0", FORMAT("%#o|%#.0o", 0, 0), "0|0", 3},
        {"'#' on o with room in the precision", FORMAT("%#.5o", 8), "00010", 5},
        {"'#' is ignored on d and u", FORMAT("%#d %#u", 10, 10), "10 10", 5},
        {"pointer has eight digits", FORMAT("%p", reinterpret_cast<void *>(0x1234)), "00001234", 8},
        {"pointer with prefix", FORMAT("%#p", reinterpret_cast<void *>(0x1234)), "0x00001234", 10},
        {"pointer precision", FORMAT("%.2p", reinterpret_cast<void *>(0x1234)), "1234", 4},
        {"pointer ignores the length", FORMAT("%llp|%d", reinterpret_cast<void *>(0xAB), 5),
         "000000ab|5", 10},
        {"negative '*' width left-justifies", FORMAT("%*d|", -5, 42), "42   |", 6},
        {"negative '*' precision is absent", FORMAT("%05.*d", -1, 7), "00007", 5},
        {"'*' width and precision", FORMAT("%*.*d", 6, 3, 7), "   007", 6},
        {"'.' alone is precision 0", FORMAT("%.d|%.s|", 0, "abc"), "||", 2},
        {"most negative 64-bit value", FORMAT("%lld", LLONG_MIN), "-9223372036854775808", 20},
        {"largest 64-bit value", FORMAT("%llu", ULLONG_MAX), "18446744073709551615", 20},
        {"every 16-bit part at its largest", FORMAT("%llu", 0x0000FFFFFFFFFFFFull), "281474976710655", 15},
        {"carries through every group", FORMAT("%llu", 10000000000000000000ull), "10000000000000000000", 20},
        {"64-bit hexadecimal", FORMAT("%llx", 0x123456789ABCDEF0ull), "123456789abcdef0", 16},
        {"22 octal digits", FORMAT("%llo", ULLONG_MAX), "1777777777777777777777", 22},
        {"h narrows to signed 16 bits", FORMAT("%hd", 0x18000), "-32768", 6},
        {"hh narrows to signed 8 bits", FORMAT("%hhd|%hhx", 0x80, 0x1FF), "-128|ff", 7},
        {"int is 32 bits", FORMAT("%x|%ld|%lu", -1, -1L, 4000000000UL), "ffffffff|-1|4000000000", 22},
        {"null string", FORMAT("%s", static_cast<const char *>(nullptr)), "(null)", 6},
        {"null string in a short precision", FORMAT("%.5s|%.6s", static_cast<const char *>(nullptr),
                                                   static_cast<const char *>(nullptr)),
         "|(null)", 7},
        {"string precision", FORMAT("%.3s", "abcdef"), "abc", 3},
        {"string width", FORMAT("%5s|%-5s|", "ab", "ab"), "   ab|ab   |", 12},
        {"'0' on s and c pads with spaces", FORMAT("%05s|%03c", "ab", 'x'), "   ab|  x", 9},
        {"h, hh and ll leave c and s alone", FORMAT("%hc%hhs%llc", 'a', "b", 'c'), "abc", 3},
        {"%c of 0 is one zero byte", FORMAT("%c", 0), std::string(1, '\0'), 1},
        {"%c narrows to 8 bits", FORMAT("%c", 0x141), "A", 1},
        {"%c ignores precision", FORMAT("%-3.0c|", 'x'), "x  |", 4},
        {"%lc of 0 is nothing", FORMAT("%lc", 0), "", 0},
        {"%lc two bytes", FORMAT("%lc", 0xE9), "\xC3\xA9", 2},
        {"%lc three bytes", FORMAT("%lc", 0x20AC), "\xE2\x82\xAC", 3},
        {"%lc of a surrogate", FORMAT("%lc|%lc", 0xD800, 0xDFFF), "\xEF\xBF\xBD|\xEF\xBF\xBD", 7},
        {"%lc width counts bytes", FORMAT("%4lc|", 0xE9), "  \xC3\xA9|", 5},
        {"%ls of a surrogate pair", FORMAT("a%ls", kPair), "a\xF0\x9F\x98\x80", 5},
        {"%.3ls of a pair is nothing", FORMAT("%.3ls", kPair), "", 0},
        {"%.3ls of a lone high surrogate is nothing", FORMAT("%.3ls", kLoneHigh), "", 0},
        {"%.4ls of a lone high surrogate then a", FORMAT("%.4ls", kHighThenA), "\xEF\xBF\xBD" "a", 4},
        {"lone low surrogate", FORMAT("%ls", kLoneLow), "\xEF\xBF\xBD" "b", 4},
        {"%ls precision cuts at whole characters", FORMAT("%.2ls|%.3ls", kAWithAcutes, kAWithAcutes),
         "a|a\xC3\xA9", 5},
        {"%ls width counts bytes", FORMAT("%-6ls|", kAWithAcutes), "a\xC3\xA9\xC3\xA9 |", 7},
        {"null UTF-16 string", FORMAT("%ls|%.3ls", static_cast<const char16_t *>(nullptr),
                                      static_cast<const char16_t *>(nullptr)),
         "(null)|", 7},
        {"%%", FORMAT("100%%"), "100%", 4},
        {"unknown conversion stops", FORMAT("ab%zu", 5u), "ab", 2},
        {"width before '%' stops", FORMAT("ab%5%cd"), "ab", 2},
        {"'%' at the end stops", FORMAT("ab%"), "ab", 2},
        {"%n stops and stores nothing", FORMAT("ab%n", static_cast<int *>(nullptr)), "ab", 2},
    };
    for (const Case &c : cases) {
        char buffer[64];
        // A nonzero fill, so that a zero found after the text was written by the call and is not
        // left over from the array.
        std::memset(buffer, 0x7E, sizeof buffer);
        const int result = c.call(buffer, sizeof buffer);
        EXPECT_EQ(result, c.result) << c.name;
        // Compares by length instead of as a C string, so a zero byte within the output does not
        // end the comparison early.
        EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected) << c.name;
        EXPECT_EQ(buffer[c.expected.size()], '\0') << c.name;
    }
}

// One row of the table for short buffers. Here the expected bytes and the result differ on
// purpose: the first describes the cut buffer, the second the length that the uncut text would
// have.
struct CutCase {
    const char *name;
    Call call;
    uint32_t size;
    // Includes the terminator, and 0x7E where the call leaves a byte untouched.
    std::string expected; // all size bytes of the buffer
    int result;
};

// A buffer of size bytes receives exactly size bytes (the last one zero), a
// UTF-8 sequence whole or not at all, and the result is the full length.
TEST(Format, ShortBufferGetsExactlyItsSizeAndTheFullLength)
{
    // A sequence that does not fit still advances the position. With "a" and a four-byte character
    // in 5 bytes, the character would take bytes 1 to 4, but byte 4 is reserved for the
    // terminator. Byte 1 becomes zero, bytes 2 and 3 keep the 0x7E fill, byte 4 becomes zero, and
    // the result is still 5. In "%lcb" at size 2 the 'b' belongs at position 2, beyond the buffer,
    // so it does not move up into the gap.
    const CutCase cases[] = {
        {"size 0 receives nothing", FORMAT("hello"), 0, "", 5},
        {"size 1 receives the zero byte", FORMAT("hello"), 1, std::string(1, '\0'), 5},
        {"ASCII is cut at size - 1", FORMAT("hello"), 3, std::string("he\0", 3), 5},
        {"padding is cut too", FORMAT("%5d", 42), 4, std::string("   \0", 4), 5},
        {"UTF-16 with room for a, an e-acute and the terminator", FORMAT("%ls", kAWithAcutes), 4,
         std::string("a\xC3\xA9\0", 4), 5},
        {"UTF-16 with no room for the e-acute's terminator", FORMAT("%ls", kAWithAcutes), 3,
         std::string("a\0\0", 3), 5},
        {"a four-byte sequence that would fill the last byte", FORMAT("a%ls", kPair), 5,
         std::string("a\0\x7E\x7E\0", 5), 5},
        {"a four-byte sequence with room for the terminator", FORMAT("a%ls", kPair), 6,
         std::string("a\xF0\x9F\x98\x80\0", 6), 5},
        {"a sequence that does not fit leaves its zero byte", FORMAT("%lcb", 0xE9), 2,
         std::string("\0\0", 2), 3},
        {"the caller of %.*ls: precision = bytes, size = bytes + 1",
         [](char *b, uint32_t n) { return snprintf(b, n, "%.*ls", 5, kAWithAcutes); }, 6,
         std::string("a\xC3\xA9\xC3\xA9\0", 6), 5},
    };
    for (const CutCase &c : cases) {
        // Must stay larger than the largest size in the table, 6, because the byte at index size
        // is read as a guard.
        char buffer[16];
        std::memset(buffer, 0x7E, sizeof buffer);
        const int result = c.call(buffer, c.size);
        EXPECT_EQ(result, c.result) << c.name;
        // For size 0 both strings are empty and this holds trivially; the guard byte below is what
        // proves that nothing was written.
        EXPECT_EQ(std::string(buffer, c.size), c.expected) << c.name;
        EXPECT_EQ(buffer[c.size], 0x7E) << c.name << ": a byte past size was written";
    }
}

// emit_four_digits writes any value below 10000 with leading zeros.
TEST(Format, EmitFourDigitsWritesLeadingZeros)
{
    // The whole input range is small enough to try every value.
    for (uint32_t value = 0; value < 10000; ++value) {
        char digits[5] = {};
        // The pointer is one past the last digit: the four digits land in digits[0] to digits[3],
        // and digits[4] stays zero from the initializer, which ends the string for the comparison.
        emit_four_digits(digits + 4, value);
        char expected[5];
        c_library_snprintf(expected, sizeof expected, "%04u", value);
        ASSERT_STREQ(digits, expected) << value;
    }
}

// emit_low_four_digits splits every sum that the groups produce into
// sum mod 10000 and sum / 10000, up to its exactness bound.
TEST(Format, EmitLowFourDigitsSplitsExactlyUpToItsBound)
{
    // Both sides of the first carry (9999 gives "9999" and 0, 10000 gives "0000" and 1), then
    // larger sums up to 1128869998, the largest value tested.
    std::vector<uint32_t> values = {0, 9999, 10000, 10001, 99999999, 1125520955, 1128869998};
    // A fixed start value makes every run test the same numbers. The multiplication below wraps
    // modulo 2^32, which is well defined for uint32_t.
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        // The remainder is at most 1128869998, so no generated value exceeds the largest one
        // listed above.
        values.push_back(x % 1128869999u);
    }
    for (uint32_t value : values) {
        char digits[5] = {};
        // The low four digits go in front of the pointer, and the rest is returned to be carried
        // on: 10001 writes "0001" and returns 1.
        const uint32_t quotient = emit_low_four_digits(digits + 4, value);
        ASSERT_EQ(quotient, value / 10000) << value;
        char expected[5];
        c_library_snprintf(expected, sizeof expected, "%04u", value % 10000);
        ASSERT_STREQ(digits, expected) << value;
    }
}

} // namespace
