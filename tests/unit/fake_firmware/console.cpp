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

namespace detail {

void reset_console(EFI_SYSTEM_TABLE &st)
{
    chunks.clear();
    con_out = st.ConOut;
    con_out->OutputString = output_string;
}

} // namespace detail
} // namespace fake_firmware
