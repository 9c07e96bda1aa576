@ Hypervisor stub. Entered in HYP mode, the start-up code installs a minimal
@ HYP environment and a vector table whose hypervisor-trap slot serves calls
@ made with HVC from supervisor mode: that is how the HYP vector base follows
@ a self-copy and how the hand-off vectors take over, so that the kernel can
@ be entered in HYP mode. None of this uses a stack or a global.
#include "arm/cpu_bits.h"
#include "asm_macros.h"
    .syntax unified
    .arm
    .arch armv7-a
    .arch_extension virt
    .arch_extension sec

#define HYP_CALL_REPLACE_VECTORS    0
#define HYP_CALL_JUMP               1
#define HYP_CALL_BAD                0x0badca11

    .section .text.hyp_stub, "ax"

@ hyp_stub_setup: in HYP mode, points HVBAR at hyp_trap_vectors and makes
@ supervisor mode behave as on a CPU without the virtualisation extensions:
@ nothing trapped or routed to HYP mode, the real MIDR and MPIDR visible.
@ Returns still in HYP mode. In any other mode it returns at once and writes
@ no system register. Runs on ARMv4 as far as the mode test.
@ in: nothing; keeps r0-r4, r7-r9, r11, sp; clobbers r5, r6, r10, r12, flags
ENTRY(hyp_stub_setup)
    mrs     r12, cpsr
    and     r12, r12, #MODE_MASK
    cmp     r12, #MODE_HYP
    movne   pc, lr

    adr     r12, hyp_trap_vectors
    mcr     p15, 4, r12, c12, c0, 0     @ HVBAR := hyp_trap_vectors

    mov     r12, #0
    mcr     p15, 4, r12, c1, c1, 0      @ HCR := 0: no stage 2, no routing
    mcr     p15, 4, r12, c1, c1, 2      @ HCPTR := 0: no coprocessor traps
    mcr     p15, 4, r12, c1, c1, 3      @ HSTR := 0: no CP15 traps
    mcr     p15, 4, r12, c1, c0, 0      @ HSCTLR := 0: HYP MMU, caches off, ARM, LE

    mrc     p15, 4, r12, c1, c1, 1      @ HDCR: keep HPMN, clear the traps
    and     r12, r12, #HDCR_HPMN_MASK   @ and the HYP counter enable above it
    mcr     p15, 4, r12, c1, c1, 1

    mrc     p15, 0, r12, c1, c0, 0      @ SCTLR of supervisor mode
    orr     r12, r12, #SCTLR_CP15BEN    @ CP15 barriers for the cache code
    bic     r12, r12, #(SCTLR_ITD | SCTLR_SED) @ IT and SETEND stay enabled
    bic     r12, r12, #(SCTLR_WXN | SCTLR_UWXN) @ writable does not mean execute-never
    mcr     p15, 0, r12, c1, c0, 0

    mrc     p15, 0, r12, c0, c0, 0      @ VPIDR := MIDR
    mcr     p15, 4, r12, c0, c0, 0
    mrc     p15, 0, r12, c0, c0, 5      @ VMPIDR := MPIDR
    mcr     p15, 4, r12, c0, c0, 5

    mrc     p15, 0, r12, c0, c1, 1      @ ID_PFR1: GIC system registers?
    tst     r12, #ID_PFR1_GIC
    moveq   pc, lr
    mrc     p15, 4, r12, c12, c9, 5     @ ICC_HSRE |= SRE | Enable
    orr     r12, r12, #(ICC_HSRE_SRE | ICC_HSRE_ENABLE)
    mcr     p15, 4, r12, c12, c9, 5
    @ The instruction, not the CP15 operation: with HSCTLR now 0, an ARMv8
    @ core's HYP mode has its CP15 barrier operations disabled.
    isb
    mrc     p15, 4, r12, c12, c9, 5     @ does SRE stick?
    tst     r12, #ICC_HSRE_SRE
    moveq   pc, lr
    mov     r12, #0
    mcr     p15, 4, r12, c12, c11, 0    @ ICH_HCR := 0: virtual interface off
    mov     pc, lr
END(hyp_stub_setup)

@ hyp_vectors_replace: asks the stub, from supervisor mode, to make r1 the
@ HYP vector base (32-byte aligned). Taken in HYP mode instead, the HVC goes
@ through slot 2 of the vectors HVBAR names and does not come back here.
@ in: r1 = new vector base; out: r0 = 0; keeps everything but r0 and r1
ENTRY(hyp_vectors_replace)
    mov     r0, #HYP_CALL_REPLACE_VECTORS
    hvc     #0
    mov     pc, lr
END(hyp_vectors_replace)

@ hyp_trap_vectors: HYP vector table. Only slot 5, the hypervisor trap that
@ an HVC from supervisor mode takes, leads anywhere; every other exception
@ spins in its slot.
    .balignl 32, 0xe320f000
ENTRY(hyp_trap_vectors)
    b       .                           @ 0: not used
    b       .                           @ 1: undefined instruction
    b       .                           @ 2: HVC taken in HYP mode
    b       .                           @ 3: prefetch abort
    b       .                           @ 4: data abort
    b       hyp_stub_call_handler       @ 5: hypervisor trap
    b       .                           @ 6: IRQ
    b       .                           @ 7: FIQ
END(hyp_trap_vectors)

@ hyp_stub_call_handler: serves a stub call, in HYP mode. r0 = call number:
@ 0 makes r1 the vector base and returns 0; 1 continues at r1 in HYP mode;
@ any other returns HYP_CALL_BAD. Returns with ERET after the HVC.
@ in: r0 = call, r1 = argument; out: r0 = result; keeps everything but r0
LOCAL_ENTRY(hyp_stub_call_handler)
    cmp     r0, #HYP_CALL_REPLACE_VECTORS
    beq     .Lreplace_vectors
    cmp     r0, #HYP_CALL_JUMP
    moveq   pc, r1
    ldr     r0, .Lhyp_call_bad
    eret
.Lreplace_vectors:
    mcr     p15, 4, r1, c12, c0, 0      @ HVBAR := r1
    mov     r0, #0
    eret
.Lhyp_call_bad:
    .word   HYP_CALL_BAD
END(hyp_stub_call_handler)
