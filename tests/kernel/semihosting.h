// The ARM semihosting calls the test kernel uses to talk to the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

void semihost_write0(const char *text);

// Host file written in binary mode; false when any step fails.
bool semihost_write_file(const char *name, const void *data, size_t size);

[[noreturn]] void semihost_exit(uint32_t status);
