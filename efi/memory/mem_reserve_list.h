// The memory-reservation list that the kernel receives: an empty list
// installed as a configuration table.
#pragma once

#include <stdint.h>

#include "uefi/types.h"

struct mem_reserve_list_header {
    int32_t size;
    int32_t count;
    uint64_t next;
};

static_assert(sizeof(mem_reserve_list_header) == 16);
static_assert(__builtin_offsetof(mem_reserve_list_header, count) == 4);
static_assert(__builtin_offsetof(mem_reserve_list_header, next) == 8);

constexpr EFI_GUID ORVEX_EFI_MEM_RESERVE_LIST_GUID = {
    0x888eb0c6, 0x8ede, 0x4ff5, {0xa8, 0xf0, 0x9a, 0xee, 0x5c, 0xb9, 0x77, 0xc2}};

// Allocates and installs an empty list; a failure is printed and the boot
// goes on (a header that could not be installed stays allocated).
void publish_mem_reserve_list();
