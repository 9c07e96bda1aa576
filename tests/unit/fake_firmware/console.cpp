// ConOut of the fake firmware: every OutputString call is one chunk.
#include <gtest/gtest.h>

#include "tests/unit/fake_firmware/fake_firmware_internal.h"

namespace fake_firmware {
namespace {

std::vector<std::u16string> chunks;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *con_out;

EFI_STATUS EFIAPI output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *self, CHAR16 *text)
{
    if (const auto failure = detail::injected_failure("OutputString"))
        return *failure;
    if (self != con_out)
        ADD_FAILURE() << "OutputString called with a This that is not ConOut";
    chunks.emplace_back(text);
    return EFI_SUCCESS;
}

} // namespace

const std::vector<std::u16string> &console_chunks()
{
    return chunks;
}

std::u16string console_text()
{
    std::u16string all;
    for (const std::u16string &chunk : chunks)
        all += chunk;
    return all;
}

std::string console_text_utf8()
{
    const std::u16string text = console_text();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c == u'\r')
            continue;
        if (c >= 0xD800 && c <= 0xDFFF) {
            const bool pair = c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                              text[i + 1] <= 0xDFFF;
            if (!pair) {
                out.push_back('?');
                continue;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        constexpr uint8_t kLeadBits[] = {0, 0xC0, 0xE0, 0xF0};
        const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        out.push_back(static_cast<char>(kLeadBits[tail] | (c >> (6 * tail))));
        for (int k = tail - 1; k >= 0; --k)
            out.push_back(static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F)));
    }
    return out;
}

namespace detail {

void reset_console(EFI_SYSTEM_TABLE &st)
{
    chunks.clear();
    con_out = st.ConOut;
    con_out->OutputString = output_string;
}

} // namespace detail
} // namespace fake_firmware
