// CP15 system registers that the stub test reads and writes, by name.
#pragma once
#include <stdint.h>

#include "arm/cpu_bits.h"

// Each use defines read_name() and write_name(); the # operator turns the operands into assembler
// text, so hcr with 4, c1, c1, 0 becomes "mrc p15, 4, <reg>, c1, c1, 0". The isb makes a write
// take effect before the next instruction runs, and the "memory" clobber stops the compiler from
// moving memory accesses across it.
#define SYSTEM_REGISTER(name, opc1, crn, crm, opc2)                          \
    static inline uint32_t read_##name() {                                   \
        uint32_t value;                                                      \
        asm volatile("mrc p15, " #opc1 ", %0, " #crn ", " #crm ", " #opc2    \
                     : "=r"(value));                                         \
        return value;                                                        \
    }                                                                        \
    static inline void write_##name(uint32_t value) {                        \
        asm volatile("mcr p15, " #opc1 ", %0, " #crn ", " #crm ", " #opc2    \
                     "\n\tisb" : : "r"(value) : "memory");                   \
    }

// Entries whose second argument is 4 are HYP registers: touching them from supervisor mode is an
// undefined instruction.
SYSTEM_REGISTER(midr, 0, c0, c0, 0)
SYSTEM_REGISTER(mpidr, 0, c0, c0, 5)
SYSTEM_REGISTER(id_pfr1, 0, c0, c1, 1)
SYSTEM_REGISTER(sctlr, 0, c1, c0, 0)
SYSTEM_REGISTER(vpidr, 4, c0, c0, 0)
SYSTEM_REGISTER(vmpidr, 4, c0, c0, 5)
SYSTEM_REGISTER(hsctlr, 4, c1, c0, 0)
SYSTEM_REGISTER(hcr, 4, c1, c1, 0)
SYSTEM_REGISTER(hdcr, 4, c1, c1, 1)
SYSTEM_REGISTER(hcptr, 4, c1, c1, 2)
SYSTEM_REGISTER(hstr, 4, c1, c1, 3)
SYSTEM_REGISTER(hvbar, 4, c12, c0, 0)
SYSTEM_REGISTER(icc_hsre, 4, c12, c9, 5)
SYSTEM_REGISTER(ich_hcr, 4, c12, c11, 0)

static inline uint32_t read_cpsr() {
    uint32_t value;
    asm volatile("mrs %0, cpsr" : "=r"(value));
    return value;
}
