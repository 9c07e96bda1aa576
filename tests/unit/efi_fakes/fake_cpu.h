// The CPU registers that the EFI stub reads, as the unit tests set them.
#pragma once

#include <stdint.h>

struct FakeCpu {
    uint32_t cpsr;
    uint32_t sctlr;
    uint32_t hsctlr;
    uint32_t id_mmfr0;
};

// Read by read_cpsr() and its siblings; a test may change it between calls.
extern FakeCpu fake_cpu;

// Supervisor mode, MMU on, long-descriptor tables (a Cortex-A15).
constexpr FakeCpu kSvcCpu{0x600001d3, 0x00c5187d, 0, 0x10201105};
