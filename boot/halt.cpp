// The one fatal stop of the start-up and decompressor code, and the failure
// hooks of the compiler and the libraries that end there.
//
// The start-up code also halts before the GOT fix-up (a cut image, a kernel
// that fits nowhere): no globals, no GOT, texts reached PC-relatively, as the
// build's relocation check proves.
#include "halt.h"

#include "../lib/lib_name.h"

extern "C" {

void boot_puts(const char *text)
{
    for (; *text != '\0'; ++text)
        boot_putc(*text);
}

void halt_with_message(const char *message)
{
    boot_puts("\n\n");
    boot_puts(message);
    boot_puts("\n\n -- System halted");
    for (;;) {
        // Spin with the interrupt mask untouched: no wait, no reset.
        asm volatile("" ::: "memory");
    }
}

void division_by_zero_trap()
{
    halt_with_message("Attempting division by 0!");
}

// Reached by the division helpers on a zero divisor.
int LIB_NAME(__aeabi_idiv0)(int)
{
    division_by_zero_trap();
}

void __stack_chk_fail()
{
    halt_with_message("stack-protector: Kernel stack is corrupted\n");
}

void buffer_overflow_trap(const char *)
{
    halt_with_message("detected buffer overflow");
}

}
