// Debug build of the character output: each byte goes to the host through
// the ARM semihosting call SYS_WRITEC (operation 0x03).
//
// Where the SVC is really taken (a debugger that catches the vector), the
// exception overwrites the current mode's SPSR, which holds the saved boot
// mode; it is kept across the call. Runs before the GOT fix-up too: no
// globals.
#include "halt.h"

extern "C" void boot_putc(char c)
{
    register unsigned op asm("r0") = 0x03;
    register const char *arg asm("r1") = &c;
    unsigned saved_mode;
    asm volatile("mrs %[saved], spsr\n\t"
                 "svc 0x123456\n\t"
                 "msr spsr_cxsf, %[saved]"
                 : "+r"(op), [saved] "=&r"(saved_mode)
                 : "r"(arg)
                 : "memory", "lr");
}
