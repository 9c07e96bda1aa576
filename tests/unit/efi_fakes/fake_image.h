// The start-up code's re-entry point as the unit tests see it.
#pragma once

#include <stdint.h>

#include "image_layout.h"

// Returned by kernel_footprint(): the decoded kernel and its bss. Reset to
// the largest footprint that the 32 MiB kernel region holds: the region
// starts below the destination, at the kept offset above the kernel base.
extern uint64_t fake_kernel_footprint;
constexpr uint64_t kLargestFittingFootprint =
    KERNEL_REGION_KEPT_SIZE - (KERNEL_TEXT_OFFSET - KERNEL_REGION_KEPT_OFFSET);

// What loader_reentry received; it returns to the test through
// run_loader_entry().
struct Reentry {
    bool reached;
    uint32_t destination;
    const void *tree;
    uint32_t tree_size;
};

struct EntryResult {
    bool reentered;
    uint32_t status; // when not reentered
    Reentry reentry; // when reentered
};

// Calls loader_entry(image_handle, table) and reports how it ended.
EntryResult run_loader_entry(void *image_handle, void *table);
