// How much memory the kernel takes from its destination on, as the image
// records it.
#pragma once

#include <stdint.h>

// The decoded kernel's size (the payload size word) plus its bss size (the
// boot-image table's kernel_bss_size), in 64 bits: both words may be up to
// 4 GiB - 1.
uint64_t kernel_footprint();
