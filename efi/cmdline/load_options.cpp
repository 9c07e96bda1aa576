// Runs before the GOT fix-up: no GOT use (see include/no_got.h).
//
// Two passes over the load options: the first counts the UTF-8 bytes and
// finds the cut, the formatter's "%.*ls" conversion then writes exactly the
// counted characters.
#include "efi/cmdline/load_options.h"

#include "efi/console/format.h"
#include "efi/console/log_printf.h"
#include "efi/console/utf16.h"
#include "efi/entry/system_table.h"
#include "lib/char_class.h"

namespace {

// UTF-8 length of the first units up to a NUL or a line feed. Once it would
// exceed kCommandLineMaxBytes, the length becomes that before the last
// white space outside double quotes (0 when there is none) and *cut is set.
int32_t command_line_length(const CHAR16 *units, uint32_t count, bool *cut)
{
    int32_t length = 0;
    int32_t safe = 0;
    bool in_quotes = false;
    for (uint32_t i = 0; i < count; ++i) {
        const CHAR16 u = units[i];
        if (u < 0x80) {
            if (u == '\0' || u == '\n')
                break;
            if (u == '"')
                in_quotes = !in_quotes;
            else if (!in_quotes && char_has_class(static_cast<char>(u), kCharSpace))
                safe = length;
            length += 1;
        } else if (u < 0x800) {
            length += 2;
        } else if (is_high_surrogate(u)) {
            if (i + 1 == count)
                break;
            if (is_low_surrogate(units[i + 1])) {
                length += 4;
                ++i;
            } else {
                length += 3;
            }
        } else {
            length += 3;
        }
        if (length > static_cast<int32_t>(kCommandLineMaxBytes)) {
            *cut = true;
            return safe;
        }
    }
    return length;
}

}

char *load_options_to_cmdline(const EFI_LOADED_IMAGE_PROTOCOL *image, int32_t *cmdline_size)
{
    const CHAR16 *options = static_cast<const CHAR16 *>(image->LoadOptions);
    const uint32_t units = image->LoadOptionsSize / 2;
    bool cut = false;
    const int32_t length = options == nullptr ? 0 : command_line_length(options, units, &cut);
    // The formatter takes a lone high surrogate only with room for four
    // bytes, so at the very end of the text it may write 3 bytes fewer
    // than counted: the message and the size reported give the length of
    // the text written.
    if (cut)
        log_printf(LOG_ERROR "ERROR: Command line is too long: truncated to %d bytes\n",
                   snprintf(nullptr, 0, "%.*ls", length, options));

    void *buffer;
    if (system_table->BootServices->AllocatePool(EfiLoaderData, length + 1, &buffer) != EFI_SUCCESS)
        return nullptr;
    char *cmdline = static_cast<char *>(buffer);
    const int written = snprintf(cmdline, length + 1, "%.*ls", length, options);
    *cmdline_size = written + 1;
    return cmdline;
}
