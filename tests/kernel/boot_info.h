// What the test kernel makes of the boot-information pointer (r2): a
// flattened device tree is written to a host file, an older tag list is
// summed, anything else is only reported as an address.
#pragma once

#include <stdint.h>

// Each reports what it found; false when the structure is there but could
// not be reported in full.
bool report_device_tree(uint32_t address);
bool report_tag_list(uint32_t address);

bool is_device_tree(uint32_t address);
bool is_tag_list(uint32_t address);

// Writes the memory that a tree at tree asks for to the host; true when
// there is no request or it was served.
bool dump_requested_memory(uint32_t tree);
