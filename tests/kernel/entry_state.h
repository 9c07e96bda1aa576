// What the test kernel found on entry, as entry.S stores it.
#pragma once

#include <stdint.h>

struct entry_state {
    uint32_t r0;
    uint32_t r1;
    uint32_t r2;
    uint32_t cpsr;
    uint32_t entry;     // address of the first instruction executed
};
static_assert(sizeof(entry_state) == 20, "entry.S stores five words");

extern "C" [[noreturn]] void kernel_main(const entry_state *state);
