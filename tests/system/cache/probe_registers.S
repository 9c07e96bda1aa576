@ Readers of the protection-unit registers of the ARM940T and ARM946E-S,
@ which the cache probe reports after checking MIDR. Each returns its
@ register in r0 and changes nothing else.
#include "../../../boot/asm_macros.h"

    .syntax unified
    .arm
    .text

ENTRY(read_mpu_region7)
    mrc     p15, 0, r0, c6, c7, 0       @ data region 7 base and size
    mov     pc, lr
END(read_mpu_region7)

ENTRY(read_mpu_data_cacheable)
    mrc     p15, 0, r0, c2, c0, 0       @ data cacheable bits
    mov     pc, lr
END(read_mpu_data_cacheable)

ENTRY(read_mpu_bufferable)
    mrc     p15, 0, r0, c3, c0, 0       @ bufferable bits
    mov     pc, lr
END(read_mpu_bufferable)

ENTRY(read_mpu_data_access)
    mrc     p15, 0, r0, c5, c0, 0       @ data access permissions
    mov     pc, lr
END(read_mpu_data_access)
