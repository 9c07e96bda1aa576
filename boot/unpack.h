// Decompress driver, called once by the start-up code.
#pragma once

#include <stdint.h>

extern "C" {

extern uintptr_t kernel_output_start;
extern uint32_t boot_machine_number;

// Decodes the payload to output with the heap [heap_start, heap_end).
// Returns 0 with the kernel image in place; halts on any failure.
int unpack_kernel_image(uintptr_t output, uintptr_t heap_start, uintptr_t heap_end,
                        uint32_t machine_number);

}
