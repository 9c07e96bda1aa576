// Decompressor heap. Blocks carry no header: the heap is one bump pointer
// and a count of live blocks, and all its memory comes back at once when the
// count returns to 0. The globals live in the bss, which the start-up code
// zeroes before the first call.
#include "heap.h"

extern "C" {

uintptr_t boot_heap_start;
uintptr_t boot_heap_end;
uintptr_t boot_heap_next;
int32_t boot_heap_live;

void *boot_heap_alloc(int32_t size)
{
    if (size < 0)
        return nullptr;
    uintptr_t p = boot_heap_next != 0 ? boot_heap_next : boot_heap_start;
    p = (p + 3) & ~static_cast<uintptr_t>(3);
    // The new next pointer is stored before the limit test: a refused
    // request leaves the heap exhausted until it rewinds.
    boot_heap_next = p + static_cast<uint32_t>(size);
    if (boot_heap_end != 0 && boot_heap_next >= boot_heap_end)
        return nullptr;
    ++boot_heap_live;
    return reinterpret_cast<void *>(p);
}

void boot_heap_free(void *)
{
    if (--boot_heap_live == 0)
        boot_heap_next = boot_heap_start;
}

}
