// Unsigned 64-bit number parsing for the EFI stub's option values.
#pragma once

#include <stdint.h>

#include "lib_name.h"

// Reads digits of the base (2 to 16, or 0 for the "0x"/leading-0/decimal
// rule) from text: no blank, no sign, no overflow check; 0 when no digit
// follows. Stores the first byte not taken through end unless end is null.
extern "C" uint64_t LIB_NAME(parse_u64)(const char *text, const char **end, unsigned base);

#ifdef ORVEX_HOSTED_TEST
// The C library has no routine of this name, so callers use it unprefixed.
#define parse_u64 LIB_NAME(parse_u64)
#endif
