// The start-up code has no output device: text goes nowhere.
#include "halt.h"

extern "C" void boot_putc(char)
{
}
