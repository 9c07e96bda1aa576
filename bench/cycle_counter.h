/* Arms the counter before starting it: the last register write resets and enables it in one step,
   and the closing barrier makes that take effect before later instructions. */
@ START_CYCLE_COUNTER: the PMU cycle counter on, counting from zero with
@ its overflow flag clear. Uses r0.
    .equ PMCR_ENABLE_RESET, 0x7             @ E, P, C: count, from zero
    .equ CYCLE_COUNTER_BIT, 0x80000000

.macro START_CYCLE_COUNTER
    mov     r0, #CYCLE_COUNTER_BIT
    mcr     p15, 0, r0, c9, c12, 3          @ PMOVSR: clear the overflow flag
    mcr     p15, 0, r0, c9, c12, 1          @ PMCNTENSET: cycle counter on
    mov     r0, #PMCR_ENABLE_RESET
    mcr     p15, 0, r0, c9, c12, 0          @ PMCR
    mcr     p15, 0, r0, c7, c5, 4           @ ISB
.endm
