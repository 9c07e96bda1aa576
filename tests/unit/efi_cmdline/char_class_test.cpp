// The character-class table: the classes of every byte value.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>

#include "lib/char_class.h"

namespace {

// Below 0x80 every byte has exactly the classes of the C locale; white space
// is 0x09 to 0x0d and the blank, which is also the hard space.
TEST(CharClassTable, AsciiMatchesTheCLocale)
{
    static_assert(sizeof(char_class_table) == 256, "one entry per byte value");
    for (int c = 0; c < 0x80; ++c) {
        uint8_t expected = 0;
        if (isupper(c))
            expected |= kCharUpper;
        if (islower(c))
            expected |= kCharLower;
        if (isdigit(c))
            expected |= kCharDigit;
        if (iscntrl(c))
            expected |= kCharControl;
        if (ispunct(c))
            expected |= kCharPunct;
        if (isspace(c))
            expected |= kCharSpace;
        if (isxdigit(c) && !isdigit(c))
            expected |= kCharHexLetter;
        if (c == ' ')
            expected |= kCharHardSpace;
        EXPECT_EQ(char_class_table[c], expected) << "byte 0x" << std::hex << c;
    }
}

// Above 0x7f the table follows ISO 8859-1: C1 controls have no class, the
// no-break space is white space, the multiplication and division signs are
// punctuation among the letters.
TEST(CharClassTable, UpperHalfFollowsLatin1)
{
    struct Range {
        int first, last;
        uint8_t classes;
    };
    const Range ranges[] = {
        {0x80, 0x9f, 0},
        {0xa0, 0xa0, kCharSpace | kCharHardSpace},
        {0xa1, 0xbf, kCharPunct},
        {0xc0, 0xd6, kCharUpper},
        {0xd7, 0xd7, kCharPunct},
        {0xd8, 0xde, kCharUpper},
        {0xdf, 0xf6, kCharLower},
        {0xf7, 0xf7, kCharPunct},
        {0xf8, 0xff, kCharLower},
    };
    int next = 0x80;
    for (const Range &r : ranges) {
        ASSERT_EQ(r.first, next);
        for (int c = r.first; c <= r.last; ++c)
            EXPECT_EQ(char_class_table[c], r.classes) << "byte 0x" << std::hex << c;
        next = r.last + 1;
    }
    EXPECT_EQ(next, 0x100);
}

}
