@ Cache and MMU operations that do nothing, until the per-processor table
@ lands. They keep the start-up code's register contract.
#include "asm_macros.h"
    .syntax unified
    .arm

    .section .text.cache_disable, "ax"
ENTRY(caches_disable)
    mov     pc, lr
END(caches_disable)

    .section .text.cache_clean, "ax"
ENTRY(caches_clean_range)
    mov     pc, lr
END(caches_clean_range)

    .section .text.cache_enable, "ax"
ENTRY(caches_enable)
    mov     pc, lr
END(caches_enable)
