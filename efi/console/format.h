// The EFI stub's bounded formatted output into a byte buffer: c s d i u o x
// X p with flags, width, precision and hh/h/l/ll lengths, no floating point;
// %lc and %ls take UTF-16 and write UTF-8. int, long and pointers are 32
// bits. The result is the length of the complete output, whatever size is.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "lib/lib_name.h"

#ifdef ORVEX_HOSTED_TEST
// The unit tests link the C library's routines of the same names into the
// same program: its headers are read first, and ours get the lib/ prefix.
#include <cstdio>
#include <string>
#define vsnprintf LIB_NAME(vsnprintf)
#define snprintf LIB_NAME(snprintf)
#endif

int vsnprintf(char *buffer, uint32_t size, const char *format, va_list args);
int snprintf(char *buffer, uint32_t size, const char *format, ...);

// Reads a width or precision at *cursor: decimal digits (no overflow check)
// or '*' (the next int argument, negative values included); 0 otherwise.
int read_width_value(const char **cursor, va_list *args);

// Writes value (below 10000) as four decimal digits into the four bytes
// before end.
void emit_four_digits(char *end, uint32_t value);

// Writes value mod 10000 as emit_four_digits does; returns value / 10000.
uint32_t emit_low_four_digits(char *end, uint32_t value);
