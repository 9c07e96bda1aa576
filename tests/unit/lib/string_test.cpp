// The string and memory routines of lib/: standard C semantics, byte at a
// time, with bytes >= 0x80 compared as unsigned and no byte read past a count.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "lib/starts_with.h"
#include "tests/unit/lib/lib_routines.h"

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Offset of p from base, -1 for null.
ptrdiff_t offset(const void *p, const void *base)
{
    return p == nullptr ? -1 : static_cast<const char *>(p) - static_cast<const char *>(base);
}

// strlen and strnlen count up to the terminator, strnlen no further than max.
TEST(StringTest, LengthsStopAtTheTerminatorOrTheMax)
{
    struct Case {
        const char *s;
        size_t max;
        size_t expected_strlen;
        size_t expected_strnlen;
    };
    const Case cases[] = {
        {"", 5, 0, 0},          {"a", 5, 1, 1},           {"hello", 0, 5, 0},
        {"hello", 3, 5, 3},     {"hello", 5, 5, 5},       {"hello", 100, 5, 5},
        {"\x80\xff", 5, 2, 2},  {"ab\0cd", 5, 2, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(orvex_strlen(c.s), c.expected_strlen) << '"' << c.s << '"';
        EXPECT_EQ(orvex_strnlen(c.s, c.max), c.expected_strnlen) << '"' << c.s << "\" " << c.max;
    }
}

// memset fills n bytes with the low byte of c and returns dst; memcpy copies
// n bytes and returns dst; neither touches a byte outside the n.
TEST(StringTest, FillAndCopyTouchExactlyNBytes)
{
    struct Case {
        int fill;
        size_t n;
    };
    const Case cases[] = {{0, 0}, {0x5a, 1}, {0x1ff, 7}, {-1, 16}, {0x80, 15}};
    for (const Case &c : cases) {
        unsigned char buf[20];
        std::memset(buf, 0xcc, sizeof buf);
        EXPECT_EQ(orvex_memset(buf + 2, c.fill, c.n), buf + 2);
        for (size_t i = 0; i < sizeof buf; ++i) {
            const bool inside = i >= 2 && i < 2 + c.n;
            EXPECT_EQ(buf[i], inside ? static_cast<unsigned char>(c.fill) : 0xcc)
                << "memset fill " << c.fill << " n " << c.n << " byte " << i;
        }

        unsigned char src[16];
        for (size_t i = 0; i < sizeof src; ++i)
            src[i] = static_cast<unsigned char>(0xf0 + i);
        std::memset(buf, 0xcc, sizeof buf);
        EXPECT_EQ(orvex_memcpy(buf + 1, src, c.n), buf + 1);
        for (size_t i = 0; i < sizeof buf; ++i) {
            const bool inside = i >= 1 && i < 1 + c.n;
            EXPECT_EQ(buf[i], inside ? src[i - 1] : 0xcc) << "memcpy n " << c.n << " byte " << i;
        }
    }
}

// memmove copies as if through a temporary buffer, whichever way the two
// ranges overlap.
TEST(StringTest, MemmoveHandlesOverlapBothWays)
{
    struct Case {
        const char *name;
        size_t dst, src, n;
    };
    const Case cases[] = {
        {"destination above, overlapping", 4, 0, 16},
        {"destination below, overlapping", 0, 4, 16},
        {"destination one above", 1, 0, 31},
        {"destination one below", 0, 1, 31},
        {"same range", 5, 5, 10},
        {"adjacent, no overlap", 16, 0, 16},
        {"nothing to move", 3, 9, 0},
    };
    for (const Case &c : cases) {
        unsigned char buf[32];
        for (size_t i = 0; i < sizeof buf; ++i)
            buf[i] = static_cast<unsigned char>(i * 7 + 1);
        unsigned char expected[32];
        std::memcpy(expected, buf, sizeof buf);
        const std::vector<unsigned char> temp(buf + c.src, buf + c.src + c.n);
        std::copy(temp.begin(), temp.end(), expected + c.dst);

        EXPECT_EQ(orvex_memmove(buf + c.dst, buf + c.src, c.n), buf + c.dst) << c.name;
        EXPECT_EQ(0, std::memcmp(buf, expected, sizeof buf)) << c.name;
    }
}

// memcmp, strcmp and strncmp order by the first differing byte taken as
// unsigned, and stop at the count (and, for strings, the terminator).
TEST(StringTest, ComparisonsOrderBytesAsUnsigned)
{
    struct MemCase {
        const char *a, *b;
        size_t n;
        int expected;
    };
    const MemCase mem_cases[] = {
        {"abc", "abc", 3, 0},         {"abc", "abd", 3, -1},      {"abd", "abc", 3, 1},
        {"\x80", "\x7f", 1, 1},       {"\x7f", "\xff", 1, -1},    {"abX", "abY", 2, 0},
        {"x", "y", 0, 0},             {"a\0b", "a\0c", 3, -1},    {"\xff\x01", "\xff\x02", 2, -1},
    };
    for (const MemCase &c : mem_cases)
        EXPECT_EQ(sign(orvex_memcmp(c.a, c.b, c.n)), c.expected)
            << "memcmp \"" << c.a << "\" \"" << c.b << "\" " << c.n;

    struct StrCase {
        const char *a, *b;
        size_t n;
        int expected_strcmp, expected_strncmp;
    };
    const StrCase str_cases[] = {
        {"", "", 1, 0, 0},              {"abc", "abc", 10, 0, 0},
        {"ab", "abc", 10, -1, -1},      {"abc", "ab", 10, 1, 1},
        {"abc", "abd", 2, -1, 0},       {"\x80", "a", 1, 1, 1},
        {"a", "a\xff", 2, -1, -1},      {"b", "a", 0, 1, 0},
        {"abc\0x", "abc\0y", 5, 0, 0},
    };
    for (const StrCase &c : str_cases) {
        EXPECT_EQ(sign(orvex_strcmp(c.a, c.b)), c.expected_strcmp)
            << "strcmp \"" << c.a << "\" \"" << c.b << '"';
        EXPECT_EQ(sign(orvex_strncmp(c.a, c.b, c.n)), c.expected_strncmp)
            << "strncmp \"" << c.a << "\" \"" << c.b << "\" " << c.n;
    }
}

// memchr finds the first byte equal to (unsigned char)c within n bytes,
// terminators included.
TEST(StringTest, MemchrFindsFirstMatchWithinCount)
{
    struct Case {
        const char *s;
        size_t n;
        int c;
        ptrdiff_t expected;
    };
    const Case cases[] = {
        {"abcabc", 6, 'b', 1},  {"abcabc", 6, 'x', -1}, {"abcabc", 1, 'b', -1},
        {"abc", 0, 'a', -1},    {"a\0b", 3, 'b', 2},    {"a\0b", 3, 0, 1},
        {"x\x80y", 3, 0x180, 1}, {"x\x80y", 3, -128, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(offset(orvex_memchr(c.s, c.c, c.n), c.s), c.expected)
            << "memchr \"" << c.s << "\" " << c.n << " " << c.c;
}

// strchr finds the first and strrchr the last occurrence of (char)c; the
// terminator itself can be searched for.
TEST(StringTest, StrchrFindsTheFirstAndStrrchrTheLast)
{
    struct Case {
        const char *s;
        int c;
        ptrdiff_t expected_first, expected_last;
    };
    const Case cases[] = {
        {"hello", 'l', 2, 3},   {"hello", 'h', 0, 0},   {"hello", 'o', 4, 4},
        {"hello", 'z', -1, -1}, {"hello", '\0', 5, 5},  {"", '\0', 0, 0},
        {"", 'a', -1, -1},      {"a\x80" "b\x80", 0x80, 1, 3},
        {"abca", 'a' + 0x100, 0, 3},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(offset(orvex_strchr(c.s, c.c), c.s), c.expected_first)
            << "strchr \"" << c.s << "\" " << c.c;
        EXPECT_EQ(offset(orvex_strrchr(c.s, c.c), c.s), c.expected_last)
            << "strrchr \"" << c.s << "\" " << c.c;
    }
}

// strstr returns the first occurrence of the needle; an empty needle is
// found at the start of any haystack.
TEST(StringTest, StrstrFindsTheFirstOccurrence)
{
    struct Case {
        const char *haystack, *needle;
        ptrdiff_t expected;
    };
    const Case cases[] = {
        {"hello", "", 0},        {"", "", 0},             {"", "a", -1},
        {"hello", "llo", 2},     {"hello", "hello", 0},   {"hello", "hello!", -1},
        {"aaab", "aab", 1},      {"abcabc", "cab", 2},    {"hello", "lol", -1},
        {"efi=debug", "=", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(offset(orvex_strstr(c.haystack, c.needle), c.haystack), c.expected)
            << "strstr \"" << c.haystack << "\" \"" << c.needle << '"';
}

// The counted routines read no byte beyond their count: bytes placed at the
// very end of a readable page, before an inaccessible one, without a
// terminator.
TEST(StringTest, CountedRoutinesStopAtTheCount)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *guard = static_cast<char *>(map) + page;
    ASSERT_EQ(0, mprotect(guard, page, PROT_NONE));
    char *tail = guard - 4;
    std::memcpy(tail, "abcd", 4);

    EXPECT_EQ(orvex_strnlen(tail, 4), 4u);
    EXPECT_EQ(orvex_memchr(tail, 'x', 4), nullptr);
    EXPECT_EQ(orvex_memcmp(tail, "abcd", 4), 0);
    EXPECT_EQ(orvex_strncmp(tail, "abcd", 4), 0);
    EXPECT_EQ(orvex_strncmp("abcd", tail, 4), 0);
    munmap(map, 2 * page);
}

// starts_with compares only as many characters as the prefix has.
TEST(StringTest, StartsWithComparesOnlyThePrefix)
{
    struct Case {
        const char *text;
        const char *prefix;
        bool result;
    };
    const Case cases[] = {
        {"efifb:list", "efifb:", true}, {"efifb:", "efifb:", true}, {"efifb", "efifb:", false},
        {"vesafb:", "efifb:", false},   {"anything", "", true},     {"", "", true},
        {"Efifb:", "efifb:", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(starts_with(c.text, c.prefix), c.result) << c.text << " / " << c.prefix;
}

}
