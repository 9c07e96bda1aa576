// Expectations of a bare-metal check program under QEMU: each one that fails
// is printed through report_put, which the program supplies for the output
// device it has.
#pragma once
#include <stdint.h>

void report_put(const char *text);
// Prints "FAIL: what (seen 0x...)" unless ok.
void expect(bool ok, const char *what, uint32_t seen);
// True once any expectation failed.
bool any_expectation_failed();
