// Compiled without efi/format.h, so that the names are the C library's.
#include "tests/unit/efi_console/c_library_format.h"

#include <cstdarg>
#include <cstdio>

int c_library_snprintf(char *buffer, std::size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}
