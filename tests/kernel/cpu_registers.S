@ Readers of the system registers that the test kernel reports. Each returns
@ its register in r0 (CNTPCT in r0:r1) and changes nothing else. The caller
@ checks the identification registers before it reads a register that the
@ processor may lack.
#include "../../boot/asm_macros.h"

    .syntax unified
    .arm
    .arch armv7-a
    .arch_extension virt
    .text

.macro CP15_READER name, opc1, crn, crm, opc2
ENTRY(\name)
    mrc     p15, \opc1, r0, \crn, \crm, \opc2
    mov     pc, lr
END(\name)
.endm

    CP15_READER read_midr,     0, c0,  c0, 0    @ main ID
    CP15_READER read_id_pfr1,  0, c0,  c1, 1    @ processor feature 1
    CP15_READER read_id_mmfr0, 0, c0,  c1, 4    @ memory model feature 0
    CP15_READER read_sctlr,    0, c1,  c0, 0    @ system control
    CP15_READER read_ttbr0,    0, c2,  c0, 0    @ translation table base 0
    CP15_READER read_dacr,     0, c3,  c0, 0    @ domain access control
    CP15_READER read_cntfrq,   0, c14, c0, 0    @ generic timer frequency
    CP15_READER read_hsctlr,   4, c1,  c0, 0    @ HYP system control
    CP15_READER read_hvbar,    4, c12, c0, 0    @ HYP vector base

@ read_cntpct: the generic timer's physical count, 64 bits in r0 (low), r1.
ENTRY(read_cntpct)
    mcr     p15, 0, r0, c7, c5, 4           @ ISB: no early read
    mrrc    p15, 0, r0, r1, c14
    mov     pc, lr
END(read_cntpct)
