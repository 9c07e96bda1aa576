// The firmware's properties tables, found among the configuration tables:
// how runtime memory is protected, and which runtime services remain
// callable after ExitBootServices.
#pragma once

#include "uefi/types.h"

constexpr UINT64 EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA = 0x1;

struct EFI_PROPERTIES_TABLE {
    UINT32 Version;
    UINT32 Length;
    UINT64 MemoryProtectionAttribute;
};

constexpr UINT32 EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x80;

struct EFI_RT_PROPERTIES_TABLE {
    UINT16 Version;
    UINT16 Length;
    UINT32 RuntimeServicesSupported;
};

static_assert(sizeof(EFI_PROPERTIES_TABLE) == 16);
static_assert(__builtin_offsetof(EFI_PROPERTIES_TABLE, MemoryProtectionAttribute) == 8);
static_assert(sizeof(EFI_RT_PROPERTIES_TABLE) == 8);
static_assert(__builtin_offsetof(EFI_RT_PROPERTIES_TABLE, Length) == 2);
static_assert(__builtin_offsetof(EFI_RT_PROPERTIES_TABLE, RuntimeServicesSupported) == 4);
