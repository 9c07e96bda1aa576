/*
 * Appends each byte in memory before copying it out unbuffered, exiting on failure.
 */
#include "tests/unit/boot/recording_putc.h"

#include <unistd.h>

#include "boot/halt.h"

std::string boot_output;
int boot_output_fd = -1;

extern "C" void boot_putc(char c)
{
    boot_output += c;
    if (boot_output_fd >= 0 && write(boot_output_fd, &c, 1) != 1)
        _exit(98);
}
