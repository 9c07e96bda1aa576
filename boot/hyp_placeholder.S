@ Hypervisor stub that does nothing, until the real one lands.
#include "asm_macros.h"
    .syntax unified
    .arm

    .section .text.hyp_stub, "ax"
ENTRY(hyp_stub_setup)
    mov     pc, lr
END(hyp_stub_setup)

ENTRY(hyp_vectors_replace)
    mov     r0, #0
    mov     pc, lr
END(hyp_vectors_replace)

    .balignl 32, 0xe320f000
ENTRY(hyp_trap_vectors)
    b       hyp_trap_vectors
END(hyp_trap_vectors)
