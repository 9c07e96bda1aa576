// Base types of the UEFI interfaces on 32-bit ARM: pointers and UINTN are
// 32 bits, physical addresses 64 bits, and firmware calls use the default
// AAPCS calling convention.
#pragma once

#include <stdint.h>

#define EFIAPI

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
typedef uint32_t UINTN;
typedef int32_t INTN;
typedef uint8_t BOOLEAN;
typedef char16_t CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

struct EFI_GUID {
    UINT32 Data1;
    UINT16 Data2;
    UINT16 Data3;
    UINT8 Data4[8];
};

static_assert(sizeof(void *) == 4, "UEFI definitions are for 32-bit ARM");
static_assert(sizeof(UINTN) == 4 && sizeof(CHAR16) == 2 && sizeof(BOOLEAN) == 1);
static_assert(sizeof(EFI_PHYSICAL_ADDRESS) == 8);
static_assert(sizeof(EFI_GUID) == 16 && alignof(EFI_GUID) == 4);
static_assert(__builtin_offsetof(EFI_GUID, Data2) == 4);
static_assert(__builtin_offsetof(EFI_GUID, Data3) == 6);
static_assert(__builtin_offsetof(EFI_GUID, Data4) == 8);
