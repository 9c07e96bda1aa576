// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/console/log_printf.h"

#include <stdarg.h>

#include "efi/console/console.h"
#include "efi/console/format.h"

int32_t log_threshold = 7;

namespace {

constexpr uint32_t kBufferSize = 256;

} // namespace

int log_printf(const char *format, ...)
{
    int level = -1;
    const char *text = format;
    if (format[0] == 0x01) {
        if (format[1] >= '0' && format[1] <= '7') {
            level = format[1] - '0';
            text = format + 2;
        } else if (format[1] == 'c') {
            text = format + 2;
        }
    }
    if (level >= log_threshold)
        return 0;
    if (level >= 0)
        console_write_utf8("EFI stub: ");

    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer, kBufferSize, text, args);
    va_end(args);
    console_write_utf8(buffer);
    if (static_cast<uint32_t>(length) > kBufferSize - 1) {
        console_write_utf8("[Message truncated]\n");
        return -1;
    }
    return length;
}
