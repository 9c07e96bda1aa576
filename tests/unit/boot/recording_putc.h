// A boot_putc for the unit tests: every byte is kept in boot_output and, when
// boot_output_fd is open, also written there (for a halt in a child process).
#pragma once

#include <string>

extern std::string boot_output;
extern int boot_output_fd;
