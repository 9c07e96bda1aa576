@ Memory-start choice that keeps the proposal, until the device-tree reader
@ lands (weak, so that the real one overrides it).
#include "asm_macros.h"
    .syntax unified
    .arm
    .section .text.memory_start_placeholder, "ax"
    .weak choose_memory_start
    .type choose_memory_start, %function
choose_memory_start:
    mov     pc, lr
END(choose_memory_start)
