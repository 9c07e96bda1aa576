// Debug build of the character output: each byte goes to the host through
// the ARM semihosting call SYS_WRITEC (operation 0x03).
#include "halt.h"

extern "C" void boot_putc(char c)
{
    register unsigned op asm("r0") = 0x03;
    register const char *arg asm("r1") = &c;
    asm volatile("svc 0x123456" : "+r"(op) : "r"(arg) : "memory", "lr");
}
