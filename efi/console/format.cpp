// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// Formatted output without any division: decimal digits of 64-bit values
// come from base-10000 groups of 16-bit parts and reciprocal
// multiplications, octal and hexadecimal digits from shifts.
#include "efi/console/format.h"

#include <string.h>

#include "efi/console/utf16.h"

namespace {

constexpr char kDigitTable[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
constexpr int kLargestInt = 0x7fffffff;
constexpr int kNoPrecision = -1;
// 22 octal digits are the longest digit string of a 64-bit value.
constexpr int kDigitBufferSize = 22;

enum Flag : unsigned {
    kLeft = 1u << 0,
    kPlus = 1u << 1,
    kSpace = 1u << 2,
    kAlternate = 1u << 3,
    kZeroPad = 1u << 4,
    kSigned = 1u << 5,
    kLowerCase = 1u << 6,
    kUtf16 = 1u << 7,
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong };

// The flags, width, precision and length of one '%' directive.
struct Directive {
    unsigned flags;
    int width;
    int precision;
    Length length;
};

// The buffer and the output position: a byte is stored only below size,
// the position counts every byte.
struct Output {
    char *buffer;
    uint32_t size;
    uint32_t pos;

    void put(char c)
    {
        if (pos < size)
            buffer[pos] = c;
        ++pos;
    }

    void put_repeated(char c, int64_t count)
    {
        for (; count > 0; --count)
            put(c);
    }

    // A multi-byte UTF-8 character is stored whole, with room left for the
    // terminator, or not at all; the zero byte at its start then ends a cut
    // string there.
    void put_sequence(const char *bytes, uint32_t k)
    {
        if (pos < size)
            buffer[pos] = 0;
        if (pos + k < size)
            memcpy(buffer + pos, bytes, k);
        pos += k;
    }
};

// Counts the UTF-8 bytes of the units before the first zero unit, taking
// whole characters only while they fit in limit bytes; *units receives the
// number of units taken. A high surrogate needs room for 4 bytes even when
// it turns out unpaired (3 bytes, U+FFFD).
int count_utf16_as_utf8(const char16_t *text, int limit, int *units)
{
    int count = 0;
    int taken = 0;
    while (count < limit && text[taken] != 0) {
        const uint32_t unit = text[taken];
        int bytes = 3;
        int step = 1;
        if (unit <= 0x7F) {
            bytes = 1;
        } else if (unit <= 0x7FF) {
            bytes = 2;
        } else if (is_high_surrogate(unit)) {
            if (3 >= limit - count)
                break;
            if (is_low_surrogate(text[taken + 1])) {
                bytes = 4;
                step = 2;
            }
        }
        if (bytes > limit - count)
            break;
        count += bytes;
        taken += step;
    }
    *units = taken;
    return count;
}

// Writes the first units units of text as UTF-8; surrogates that are not a
// high-low pair become U+FFFD.
void put_utf16_as_utf8(Output &out, const char16_t *text, int units)
{
    for (int i = 0; i < units; ++i) {
        uint32_t value = text[i];
        if (value <= 0x7F) {
            out.put(static_cast<char>(value));
            continue;
        }
        if (is_high_surrogate(value) && i + 1 < units && is_low_surrogate(text[i + 1])) {
            value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (is_high_surrogate(value) || is_low_surrogate(value)) {
            value = 0xFFFD;
        }
        char bytes[4];
        uint32_t k;
        if (value <= 0x7FF) {
            bytes[0] = static_cast<char>(0xC0 | (value >> 6));
            k = 2;
        } else if (value <= 0xFFFF) {
            bytes[0] = static_cast<char>(0xE0 | (value >> 12));
            k = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (value >> 18));
            k = 4;
        }
        for (uint32_t j = 1; j < k; ++j)
            bytes[j] = static_cast<char>(0x80 | ((value >> (6 * (k - 1 - j))) & 0x3F));
        out.put_sequence(bytes, k);
    }
}

// The digits of a non-zero value in base 10, written backwards from end;
// returns the first digit.
char *decimal_digits(char *end, uint64_t value)
{
    const uint32_t d0 = static_cast<uint32_t>(value) & 0xFFFF;
    const uint32_t d1 = static_cast<uint32_t>(value >> 16) & 0xFFFF;
    const uint32_t d2 = static_cast<uint32_t>(value >> 32) & 0xFFFF;
    const uint32_t d3 = static_cast<uint32_t>(value >> 48);
    // 2^16 = 6|5536, 2^32 = 42|9496|7296, 2^48 = 281|4749|7671|0656 in base 10000.
    uint32_t carry = emit_low_four_digits(end, d0 + 5536 * d1 + 7296 * d2 + 656 * d3);
    carry = emit_low_four_digits(end - 4, 6 * d1 + 9496 * d2 + 7671 * d3 + carry);
    carry = emit_low_four_digits(end - 8, 42 * d2 + 4749 * d3 + carry);
    carry = emit_low_four_digits(end - 12, 281 * d3 + carry);
    emit_four_digits(end - 16, carry);
    char *first = end - 20;
    while (*first == '0')
        ++first;
    return first;
}

// The digits of value in base 8 or 16 (shift 3 or 4), written backwards
// from end; returns the first digit. 0 has no digit.
char *shifted_digits(char *end, uint64_t value, unsigned shift, char case_bit)
{
    const unsigned mask = (1u << shift) - 1;
    while (value != 0) {
        *--end = kDigitTable[static_cast<unsigned>(value) & mask] | case_bit;
        value >>= shift;
    }
    return end;
}

// Padding, sign, prefix and leading zeros around a body of body_length
// bytes in a field of field columns: the layout of every conversion.
struct Field {
    const Directive &directive;
    char sign;
    const char *prefix;
    int64_t field;
    int64_t body_length;

    void open(Output &out) const
    {
        if (!(directive.flags & kLeft))
            out.put_repeated(' ', remaining());
        if (sign != 0)
            out.put(sign);
        for (const char *p = prefix; *p != 0; ++p)
            out.put(*p);
        out.put_repeated('0', field - body_length);
    }

    void close(Output &out) const
    {
        if (directive.flags & kLeft)
            out.put_repeated(' ', remaining());
    }

    int64_t remaining() const
    {
        return static_cast<int64_t>(directive.width) - (sign != 0 ? 1 : 0) -
               static_cast<int64_t>(strlen(prefix)) - field;
    }
};

uint64_t fetch_unsigned(Length length, va_list &args)
{
    switch (length) {
    case Length::kChar:
        return static_cast<uint8_t>(va_arg(args, int));
    case Length::kShort:
        return static_cast<uint16_t>(va_arg(args, int));
    case Length::kLongLong:
        return va_arg(args, unsigned long long);
    default:
        return va_arg(args, unsigned int);
    }
}

int64_t fetch_signed(Length length, va_list &args)
{
    switch (length) {
    case Length::kChar:
        return static_cast<int8_t>(va_arg(args, int));
    case Length::kShort:
        return static_cast<int16_t>(va_arg(args, int));
    case Length::kLongLong:
        return va_arg(args, long long);
    default:
        return va_arg(args, int);
    }
}

void format_number(Output &out, Directive directive, char conversion, va_list &args)
{
    uint64_t value;
    unsigned shift = 0;
    if (conversion == 'p') {
        value = reinterpret_cast<uintptr_t>(va_arg(args, void *));
        directive.flags |= kLowerCase;
        shift = 4;
        if (directive.precision == kNoPrecision)
            directive.precision = 8;
    } else if (conversion == 'd' || conversion == 'i') {
        directive.flags |= kSigned;
        value = static_cast<uint64_t>(fetch_signed(directive.length, args));
    } else {
        value = fetch_unsigned(directive.length, args);
        if (conversion == 'o')
            shift = 3;
        else if (conversion == 'x' || conversion == 'X')
            shift = 4;
        if (conversion == 'x')
            directive.flags |= kLowerCase;
    }

    char sign = 0;
    if (directive.flags & kSigned) {
        if (static_cast<int64_t>(value) < 0) {
            value = 0 - value;
            sign = '-';
        } else if (directive.flags & kPlus) {
            sign = '+';
        } else if (directive.flags & kSpace) {
            sign = ' ';
        }
    }

    char buffer[kDigitBufferSize];
    char *const end = buffer + kDigitBufferSize;
    char *first = end;
    if (shift != 0)
        first = shifted_digits(end, value, shift, (directive.flags & kLowerCase) ? 0x20 : 0);
    else if (value != 0)
        first = decimal_digits(end, value);
    const int64_t digits = end - first;

    int64_t field = directive.precision == kNoPrecision ? 1 : directive.precision;
    if (field < digits)
        field = digits;
    const char *prefix = "";
    if (directive.flags & kAlternate) {
        if (conversion == 'o') {
            if (field == digits)
                ++field;
        } else if (shift == 4 && field > 0) {
            prefix = conversion == 'X' ? "0X" : "0x";
        }
    }
    if (directive.flags & kZeroPad) {
        const int64_t room =
            static_cast<int64_t>(directive.width) - (sign != 0 ? 1 : 0) - static_cast<int64_t>(strlen(prefix));
        if (field < room)
            field = room;
    }

    const Field layout{directive, sign, prefix, field, digits};
    layout.open(out);
    for (const char *p = first; p != end; ++p)
        out.put(*p);
    layout.close(out);
}

void format_character(Output &out, const Directive &directive, va_list &args)
{
    const int argument = va_arg(args, int);
    if (directive.flags & kUtf16) {
        const char16_t text[2] = {static_cast<char16_t>(argument), 0};
        int units;
        const int length = count_utf16_as_utf8(text, kLargestInt, &units);
        const Field layout{directive, 0, "", length, length};
        layout.open(out);
        put_utf16_as_utf8(out, text, units);
        layout.close(out);
        return;
    }
    const Field layout{directive, 0, "", 1, 1};
    layout.open(out);
    out.put(static_cast<char>(argument));
    layout.close(out);
}

void format_string(Output &out, const Directive &directive, va_list &args)
{
    const int limit = directive.precision == kNoPrecision ? kLargestInt : directive.precision;
    const void *argument = va_arg(args, const void *);
    if (argument == nullptr) {
        const char *text = directive.precision == kNoPrecision || directive.precision > 5 ? "(null)" : "";
        const int length = static_cast<int>(strlen(text));
        const Field layout{directive, 0, "", length, length};
        layout.open(out);
        for (int i = 0; i < length; ++i)
            out.put(text[i]);
        layout.close(out);
        return;
    }
    if (directive.flags & kUtf16) {
        const auto *text = static_cast<const char16_t *>(argument);
        int units;
        const int length = count_utf16_as_utf8(text, limit, &units);
        const Field layout{directive, 0, "", length, length};
        layout.open(out);
        put_utf16_as_utf8(out, text, units);
        layout.close(out);
        return;
    }
    const auto *text = static_cast<const char *>(argument);
    const int64_t length = static_cast<int64_t>(strnlen(text, static_cast<uint32_t>(limit)));
    const Field layout{directive, 0, "", length, length};
    layout.open(out);
    for (int64_t i = 0; i < length; ++i)
        out.put(text[i]);
    layout.close(out);
}

// Parses flags, width, precision and length after a '%'; leaves cursor on
// the conversion character.
Directive parse_directive(const char **cursor, va_list *args)
{
    Directive directive{0, 0, kNoPrecision, Length::kNone};
    for (;; ++*cursor) {
        const char c = **cursor;
        if (c == '-')
            directive.flags |= kLeft;
        else if (c == '+')
            directive.flags |= kPlus;
        else if (c == ' ')
            directive.flags |= kSpace;
        else if (c == '#')
            directive.flags |= kAlternate;
        else if (c == '0')
            directive.flags |= kZeroPad;
        else
            break;
    }

    directive.width = read_width_value(cursor, args);
    if (directive.width < 0) {
        directive.flags |= kLeft;
        directive.width = static_cast<int>(0u - static_cast<unsigned>(directive.width));
    }

    if (**cursor == '.') {
        ++*cursor;
        directive.precision = read_width_value(cursor, args);
        if (directive.precision < 0)
            directive.precision = kNoPrecision;
        else
            directive.flags &= ~kZeroPad;
    }
    if (directive.flags & kLeft)
        directive.flags &= ~kZeroPad;

    if (**cursor == 'h') {
        ++*cursor;
        directive.length = Length::kShort;
        if (**cursor == 'h') {
            ++*cursor;
            directive.length = Length::kChar;
        }
    } else if (**cursor == 'l') {
        ++*cursor;
        directive.length = Length::kLong;
        if (**cursor == 'l') {
            ++*cursor;
            directive.length = Length::kLongLong;
        }
    }
    return directive;
}

} // namespace

void emit_four_digits(char *end, uint32_t value)
{
    for (int i = 0; i < 3; ++i) {
        // value / 10, exact below 16389.
        const uint32_t quotient = (value * 0xCCDu) >> 15;
        *--end = static_cast<char>('0' + (value - 10 * quotient));
        value = quotient;
    }
    *--end = static_cast<char>('0' + value);
}

uint32_t emit_low_four_digits(char *end, uint32_t value)
{
    // value / 10000, exact below 1,128,869,999.
    const uint32_t quotient = static_cast<uint32_t>((static_cast<uint64_t>(value) * 0x346DC5D7u) >> 43);
    emit_four_digits(end, value - 10000 * quotient);
    return quotient;
}

int read_width_value(const char **cursor, va_list *args)
{
    const char *p = *cursor;
    if (*p == '*') {
        *cursor = p + 1;
        return va_arg(*args, int);
    }
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = 10 * value + static_cast<uint32_t>(*p - '0');
    *cursor = p;
    return static_cast<int>(value);
}

int vsnprintf(char *buffer, uint32_t size, const char *format, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    Output out{buffer, size, 0};
    while (*format != 0) {
        if (*format != '%') {
            out.put(*format++);
            continue;
        }
        if (format[1] == '%') {
            out.put('%');
            format += 2;
            continue;
        }
        ++format;
        Directive directive = parse_directive(&format, &ap);
        const char conversion = *format++;
        if (conversion == 'c' || conversion == 's') {
            if (directive.length == Length::kLong)
                directive.flags |= kUtf16;
            if (conversion == 'c')
                format_character(out, directive, ap);
            else
                format_string(out, directive, ap);
        } else if (conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'o' ||
                   conversion == 'x' || conversion == 'X' || conversion == 'p') {
            format_number(out, directive, conversion, ap);
        } else {
            break;
        }
    }
    va_end(ap);
    if (size != 0)
        buffer[out.pos < size - 1 ? out.pos : size - 1] = 0;
    return static_cast<int>(out.pos);
}

int snprintf(char *buffer, uint32_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}
