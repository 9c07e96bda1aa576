// Results of the stub test, reported to the host through semihosting.
#pragma once
#include <stdint.h>

#include "tests/bare_metal/expect.h"

// Ends QEMU: status 0 when every expectation held, 1 otherwise.
[[noreturn]] void finish();
// True when the host's semihosting command line holds word.
bool host_argument(const char *word);
