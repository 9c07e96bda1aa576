// The test kernel's report to the host: one "key=value" line per fact,
// values in hexadecimal with a 0x prefix.
#pragma once

#include <stdint.h>

void report_text(const char *key, const char *value);
void report_hex(const char *key, uint32_t value);
void report_hex64(const char *key, uint64_t value);
