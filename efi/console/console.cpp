// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/console/console.h"

#include "efi/entry/system_table.h"

namespace {

// A chunk is written out at 126 pending units; one character adds at most
// two (CR LF, or a surrogate pair), so 127 units and the terminator fit.
constexpr int kChunkUnits = 128;
constexpr int kFlushAt = 126;

int leading_ones(uint8_t byte)
{
    int n = 0;
    while (n < 8 && (byte & (0x80u >> n)) != 0)
        ++n;
    return n;
}

// Decodes the sequence of n bytes (n = 2 to 4) at text into *value; false
// when a continuation byte is missing, the value is a surrogate or beyond
// U+10FFFF, or the form is overlong.
bool decode_sequence(const uint8_t *text, int n, uint32_t *value)
{
    uint32_t v = text[0] & ((1u << (7 - n)) - 1);
    for (int i = 1; i < n; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return false;
        v = (v << 6) | (text[i] & 0x3Fu);
    }
    const int needed = v < 0x80 ? 0 : v < 0x800 ? 1 : v < 0x10000 ? 2 : 3;
    if (needed != n - 1 || v >= 0x110000 || (v >= 0xD800 && v <= 0xDFFF))
        return false;
    *value = v;
    return true;
}

} // namespace

EFI_STATUS console_write_utf16(const CHAR16 *text)
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *con_out = system_table->ConOut;
    return con_out->OutputString(con_out, const_cast<CHAR16 *>(text));
}

void console_write_utf8(const char *text)
{
    const auto *p = reinterpret_cast<const uint8_t *>(text);
    CHAR16 chunk[kChunkUnits];
    int pending = 0;
    while (*p != 0) {
        if (*p == '\n')
            chunk[pending++] = u'\r';
        const int n = leading_ones(*p);
        uint32_t value;
        if (n >= 2 && n <= 4 && decode_sequence(p, n, &value)) {
            p += n;
            if (value < 0x10000) {
                chunk[pending++] = static_cast<CHAR16>(value);
            } else {
                chunk[pending++] = static_cast<CHAR16>(0xD800 + ((value - 0x10000) >> 10));
                chunk[pending++] = static_cast<CHAR16>(0xDC00 + (value & 0x3FF));
            }
        } else {
            chunk[pending++] = *p++;
        }
        if (pending >= kFlushAt || *p == 0) {
            chunk[pending] = 0;
            console_write_utf16(chunk);
            pending = 0;
        }
    }
}
