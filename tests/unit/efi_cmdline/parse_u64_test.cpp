// Number parsing over the character-class table.
#include <gtest/gtest.h>

#include <cstdint>

#include "lib/parse_u64.h"

namespace {

// parse_u64 takes digits while their value is below the base, with the
// "0x" and leading-0 rules for base 0, no blank, no sign and no overflow
// check, and reports where it stopped.
TEST(ParseU64, BasesPrefixesAndStopPositions)
{
    struct Case {
        const char *text;
        unsigned base;
        uint64_t value;
        size_t taken;
    };
    const Case cases[] = {
        {"123", 10, 123, 3},
        {"123abc", 10, 123, 3},
        {"", 10, 0, 0},
        {" 12", 10, 0, 0},
        {"-1", 10, 0, 0},
        {"+1", 10, 0, 0},
        {"ff", 10, 0, 0},
        {"0x1f", 10, 0, 1},
        {"18446744073709551615", 10, UINT64_MAX, 20},
        {"18446744073709551616", 10, 0, 20},
        {"0x1f", 0, 31, 4},
        {"0X1F,", 0, 31, 4},
        {"0xFFFFFFFFFFFFFFFF", 0, UINT64_MAX, 18},
        {"0x", 0, 0, 1},
        {"0xg", 0, 0, 1},
        {"010", 0, 8, 3},
        {"08", 0, 0, 1},
        {"0", 0, 0, 1},
        {"789", 0, 789, 3},
        {"", 0, 0, 0},
        {"1f", 16, 31, 2},
        {"0x1fz", 16, 31, 4},
        {"DeadBeef", 16, 0xdeadbeef, 8},
        {"1g", 16, 1, 1},
        {"17", 8, 15, 2},
        {"18", 8, 1, 1},
        {"1012", 2, 5, 3},
        {"\xb2", 10, 0, 0},
        {"\xc1", 16, 0, 0},
    };
    for (const Case &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(parse_u64(c.text, &end, c.base), c.value) << c.text << " base " << c.base;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.taken) << c.text << " base " << c.base;
        EXPECT_EQ(parse_u64(c.text, nullptr, c.base), c.value) << c.text << " without end";
    }
}

}
