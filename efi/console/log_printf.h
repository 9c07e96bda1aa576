// The levelled message printer through which every EFI stub message goes.
//
// A format may start with a marker: the byte 0x01 and a level digit '0' to
// '7' (3 error, 4 warning, 6 information, 7 debug), or 0x01 'c' for a text
// without level. A message is shown when its level is below log_threshold;
// texts without level (-1) always are. Levelled messages get the prefix
// "EFI stub: ".
#pragma once

#include <stdint.h>

#define LOG_ERROR "\x01" "3"
#define LOG_WARNING "\x01" "4"
#define LOG_INFO "\x01" "6"
#define LOG_DEBUG "\x01" "7"

// 7 in the image; "quiet" sets 4, "efi=debug" 10.
extern int32_t log_threshold;

// Returns 0 when the message is dropped, the formatted length (prefix not
// counted) when it was written whole, and -1 when it was cut after 255
// bytes and followed by "[Message truncated]\n".
int log_printf(const char *format, ...);
