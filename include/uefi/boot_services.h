// EFI_BOOT_SERVICES: every member in the firmware's order. The services
// that the EFI stub calls have typed pointers; the others are opaque
// pointers that keep the layout.
#pragma once

#include "uefi/memory.h"
#include "uefi/status.h"
#include "uefi/table_header.h"
#include "uefi/types.h"

struct EFI_DEVICE_PATH_PROTOCOL;

constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544f4f42ull; // "BOOTSERV"

// CreateEvent types and notification levels.
constexpr UINT32 EVT_TIMER = 0x80000000u;
constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100u;
constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200u;
constexpr EFI_TPL TPL_APPLICATION = 4;
constexpr EFI_TPL TPL_CALLBACK = 8;
constexpr EFI_TPL TPL_NOTIFY = 16;

enum EFI_TIMER_DELAY : UINT32 {
    TimerCancel,
    TimerPeriodic,
    TimerRelative,
};

enum EFI_LOCATE_SEARCH_TYPE : UINT32 {
    AllHandles,
    ByRegisterNotify,
    ByProtocol,
};

typedef VOID(EFIAPI *EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID *Context);

typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_PAGES)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                               UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory);
typedef EFI_STATUS(EFIAPI *EFI_FREE_PAGES)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
typedef EFI_STATUS(EFIAPI *EFI_GET_MEMORY_MAP)(UINTN *MemoryMapSize, EFI_MEMORY_DESCRIPTOR *MemoryMap,
                                               UINTN *MapKey, UINTN *DescriptorSize,
                                               UINT32 *DescriptorVersion);
typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FREE_POOL)(VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_CREATE_EVENT)(UINT32 Type, EFI_TPL NotifyTpl,
                                             EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                                             EFI_EVENT *Event);
typedef EFI_STATUS(EFIAPI *EFI_SET_TIMER)(EFI_EVENT Event, EFI_TIMER_DELAY Type,
                                          UINT64 TriggerTime);
typedef EFI_STATUS(EFIAPI *EFI_WAIT_FOR_EVENT)(UINTN NumberOfEvents, EFI_EVENT *Event,
                                               UINTN *Index);
typedef EFI_STATUS(EFIAPI *EFI_CLOSE_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI *EFI_HANDLE_PROTOCOL)(EFI_HANDLE Handle, EFI_GUID *Protocol,
                                                VOID **Interface);
typedef EFI_STATUS(EFIAPI *EFI_LOCATE_HANDLE)(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol,
                                              VOID *SearchKey, UINTN *BufferSize,
                                              EFI_HANDLE *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_LOCATE_DEVICE_PATH)(EFI_GUID *Protocol,
                                                   EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                                   EFI_HANDLE *Device);
typedef EFI_STATUS(EFIAPI *EFI_INSTALL_CONFIGURATION_TABLE)(const EFI_GUID *Guid, VOID *Table);
typedef EFI_STATUS(EFIAPI *EFI_EXIT_BOOT_SERVICES)(EFI_HANDLE ImageHandle, UINTN MapKey);
typedef EFI_STATUS(EFIAPI *EFI_STALL)(UINTN Microseconds);
typedef EFI_STATUS(EFIAPI *EFI_DISCONNECT_CONTROLLER)(EFI_HANDLE ControllerHandle,
                                                      EFI_HANDLE DriverImageHandle,
                                                      EFI_HANDLE ChildHandle);
typedef EFI_STATUS(EFIAPI *EFI_LOCATE_PROTOCOL)(EFI_GUID *Protocol, VOID *Registration,
                                                VOID **Interface);

struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;

    VOID *RaiseTPL;
    VOID *RestoreTPL;

    EFI_ALLOCATE_PAGES AllocatePages;
    EFI_FREE_PAGES FreePages;
    EFI_GET_MEMORY_MAP GetMemoryMap;
    EFI_ALLOCATE_POOL AllocatePool;
    EFI_FREE_POOL FreePool;

    EFI_CREATE_EVENT CreateEvent;
    EFI_SET_TIMER SetTimer;
    EFI_WAIT_FOR_EVENT WaitForEvent;
    VOID *SignalEvent;
    EFI_CLOSE_EVENT CloseEvent;
    VOID *CheckEvent;

    VOID *InstallProtocolInterface;
    VOID *ReinstallProtocolInterface;
    VOID *UninstallProtocolInterface;
    EFI_HANDLE_PROTOCOL HandleProtocol;
    VOID *Reserved;
    VOID *RegisterProtocolNotify;
    EFI_LOCATE_HANDLE LocateHandle;
    EFI_LOCATE_DEVICE_PATH LocateDevicePath;
    EFI_INSTALL_CONFIGURATION_TABLE InstallConfigurationTable;

    VOID *LoadImage;
    VOID *StartImage;
    VOID *Exit;
    VOID *UnloadImage;
    EFI_EXIT_BOOT_SERVICES ExitBootServices;

    VOID *GetNextMonotonicCount;
    EFI_STALL Stall;
    VOID *SetWatchdogTimer;

    VOID *ConnectController;
    EFI_DISCONNECT_CONTROLLER DisconnectController;

    VOID *OpenProtocol;
    VOID *CloseProtocol;
    VOID *OpenProtocolInformation;

    VOID *ProtocolsPerHandle;
    VOID *LocateHandleBuffer;
    EFI_LOCATE_PROTOCOL LocateProtocol;
    VOID *InstallMultipleProtocolInterfaces;
    VOID *UninstallMultipleProtocolInterfaces;

    VOID *CalculateCrc32;

    VOID *CopyMem;
    VOID *SetMem;
    VOID *CreateEventEx;
};

static_assert(sizeof(EFI_BOOT_SERVICES) == 24 + 44 * 4);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 0x18);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePages) == 0x20);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, FreePages) == 0x24);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, GetMemoryMap) == 0x28);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x2c);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, FreePool) == 0x30);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CreateEvent) == 0x34);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, SetTimer) == 0x38);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, WaitForEvent) == 0x3c);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CloseEvent) == 0x44);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x58);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateHandle) == 0x64);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateDevicePath) == 0x68);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, InstallConfigurationTable) == 0x6c);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, ExitBootServices) == 0x80);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, Stall) == 0x88);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, DisconnectController) == 0x94);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0xac);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 0xc4);
