// The test kernel's report to the host: one "key=value" line per fact,
// values in hexadecimal with a 0x prefix.
#pragma once

#include <stdint.h>

void report_text(const char *key, const char *value);
void report_hex(const char *key, uint32_t value);
void report_hex64(const char *key, uint64_t value);

// The last line of every report, "verdict=sound" or "verdict=unsound";
// then QEMU ends with status 0 when sound, 1 otherwise.
[[noreturn]] void report_verdict(bool sound);
