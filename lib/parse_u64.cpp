// Number parsing over the character-class table: a byte is a digit when it
// is a decimal digit or a hexadecimal letter whose value is below the base.
//
// Runs before the GOT fix-up (the EFI stub calls it): no GOT use,
// proved by the build's relocation check.
#include "parse_u64.h"

#include "char_class.h"

namespace {

bool is_hex_prefix(const char *text)
{
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

unsigned digit_value(char c)
{
    if (char_has_class(c, kCharDigit))
        return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>((c | 0x20) - 'a') + 10;
}

}

extern "C" uint64_t LIB_NAME(parse_u64)(const char *text, const char **end, unsigned base)
{
    if (base == 0) {
        if (is_hex_prefix(text) && char_has_class(text[2], kCharDigit | kCharHexLetter)) {
            base = 16;
            text += 2;
        } else {
            base = text[0] == '0' ? 8 : 10;
        }
    } else if (base == 16 && is_hex_prefix(text)) {
        text += 2;
    }

    uint64_t value = 0;
    while (char_has_class(*text, kCharDigit | kCharHexLetter)) {
        const unsigned digit = digit_value(*text);
        if (digit >= base)
            break;
        value = value * base + digit;
        ++text;
    }
    if (end != nullptr)
        *end = text;
    return value;
}
