// The bench loader's parameter block (bench_loader.S), at a fixed address.
#pragma once

#include <stdint.h>

struct bench_parameters {
    uint32_t entry;
    uint32_t r0, r1, r2;
    uint32_t fill_start;
    uint32_t fill_end;      // exclusive
    uint32_t reserved[2];
    uint32_t cycles;        // PMCCNTR just before the branch into the image
    uint32_t virtual_count_low;
    uint32_t virtual_count_high;
};

constexpr uintptr_t kBenchParameters = 0x5ff01000;
constexpr uint32_t kFillPattern = 0xe7f000f0;
