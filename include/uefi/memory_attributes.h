// Attribute bits of memory-map descriptors beyond EFI_MEMORY_RUNTIME.
#pragma once

#include "uefi/types.h"

// Memory that may be removed while the system runs: no place for a kernel.
constexpr UINT64 EFI_MEMORY_HOT_PLUGGABLE = 0x100000;
