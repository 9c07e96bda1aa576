// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/image_extent.h"

extern "C" char stack_top[];

uintptr_t image_stack_top()
{
    return reinterpret_cast<uintptr_t>(stack_top);
}
