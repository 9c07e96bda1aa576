// The start-up code's way in from the EFI stub, after boot services have
// ended: it decompresses the kernel to destination and enters it with the
// tree in r2.
#pragma once

#include <stdint.h>

extern "C" [[noreturn]] void loader_reentry(uint32_t destination, const void *tree,
                                            uint32_t tree_size);
