// Fatal stop and character output of the start-up and decompressor code.
#pragma once

extern "C" {

[[noreturn]] void halt_with_message(const char *message);
void boot_puts(const char *text);
void boot_putc(char c);

[[noreturn]] void division_by_zero_trap();
[[noreturn]] void __stack_chk_fail();
[[noreturn]] void buffer_overflow_trap(const char *function);

}
