// EFI_RUNTIME_SERVICES: every member in the firmware's order; the two that
// the EFI stub calls are typed.
#pragma once

#include "uefi/memory.h"
#include "uefi/status.h"
#include "uefi/table_header.h"
#include "uefi/types.h"

constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544e5552ull; // "RUNTSERV"

typedef EFI_STATUS(EFIAPI *EFI_SET_VIRTUAL_ADDRESS_MAP)(UINTN MemoryMapSize, UINTN DescriptorSize,
                                                        UINT32 DescriptorVersion,
                                                        EFI_MEMORY_DESCRIPTOR *VirtualMap);
typedef EFI_STATUS(EFIAPI *EFI_GET_VARIABLE)(CHAR16 *VariableName, EFI_GUID *VendorGuid,
                                             UINT32 *Attributes, UINTN *DataSize, VOID *Data);

struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;

    VOID *GetTime;
    VOID *SetTime;
    VOID *GetWakeupTime;
    VOID *SetWakeupTime;

    EFI_SET_VIRTUAL_ADDRESS_MAP SetVirtualAddressMap;
    VOID *ConvertPointer;

    EFI_GET_VARIABLE GetVariable;
    VOID *GetNextVariableName;
    VOID *SetVariable;

    VOID *GetNextHighMonotonicCount;
    VOID *ResetSystem;

    VOID *UpdateCapsule;
    VOID *QueryCapsuleCapabilities;

    VOID *QueryVariableInfo;
};

static_assert(sizeof(EFI_RUNTIME_SERVICES) == 24 + 14 * 4);
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, GetTime) == 0x18);
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, SetVirtualAddressMap) == 0x28);
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x30);
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, QueryVariableInfo) == 0x4c);
