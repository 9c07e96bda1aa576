// The memory-reservation list that the kernel receives: an empty list
// installed as a configuration table.
#pragma once

#include "kernel_tables.h"

// Allocates and installs an empty list; a failure is printed and the boot
// goes on (a header that could not be installed stays allocated).
void publish_mem_reserve_list();
