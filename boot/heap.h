// The decompressor heap: a bump allocator over [boot_heap_start,
// boot_heap_end) that rewinds when its last live block is released.
#pragma once

#include <stdint.h>

extern "C" {

extern uintptr_t boot_heap_start;
extern uintptr_t boot_heap_end;  // 0: no limit
extern uintptr_t boot_heap_next; // 0 until the first allocation
extern int32_t boot_heap_live;

void *boot_heap_alloc(int32_t size);
void boot_heap_free(void *block);

}
