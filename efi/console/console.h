// Text output on the firmware console (ConOut of the system table).
#pragma once

#include "uefi/types.h"

// Hands a zero-terminated UTF-16 string to ConOut->OutputString.
EFI_STATUS console_write_utf16(const CHAR16 *text);

// Writes a zero-terminated UTF-8 string as UTF-16 in chunks of at most 128
// units, with a carriage return before every line feed. A byte that does not
// start a valid sequence shows as the ISO 8859-1 character of its value.
void console_write_utf8(const char *text);
