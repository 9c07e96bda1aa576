// Where the running image's memory ends, from the link layout.
#pragma once

#include <stdint.h>

// Run-time address of stack_top: the end of the boot stack, where the
// decompressor heap begins. The firmware's allocation for the image
// (SizeOfImage: stack_top rounded up to 0x200) ends on the page boundary
// at or above it.
uintptr_t image_stack_top();
