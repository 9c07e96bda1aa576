// EFI_PCI_IO_PROTOCOL: the firmware's access to one PCI function. The EFI
// stub uses GetLocation and the configuration-space accessors Pci.Read and
// Pci.Write; the other members keep the layout.
#pragma once

#include "uefi/status.h"
#include "uefi/types.h"

constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID = {
    0x4cf5b200, 0x68b8, 0x4ca5, {0x9e, 0xec, 0xb2, 0x3e, 0x3f, 0x50, 0x02, 0x9a}};

enum EFI_PCI_IO_PROTOCOL_WIDTH : UINT32 {
    EfiPciIoWidthUint8,
    EfiPciIoWidthUint16,
    EfiPciIoWidthUint32,
    EfiPciIoWidthUint64,
    EfiPciIoWidthFifoUint8,
    EfiPciIoWidthFifoUint16,
    EfiPciIoWidthFifoUint32,
    EfiPciIoWidthFifoUint64,
    EfiPciIoWidthFillUint8,
    EfiPciIoWidthFillUint16,
    EfiPciIoWidthFillUint32,
    EfiPciIoWidthFillUint64,
    EfiPciIoWidthMaximum,
};

struct EFI_PCI_IO_PROTOCOL;

// Count items of Width each, from byte Offset of the configuration space.
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_CONFIG)(EFI_PCI_IO_PROTOCOL *This,
                                                      EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                      UINT32 Offset, UINTN Count, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_GET_LOCATION)(EFI_PCI_IO_PROTOCOL *This,
                                                            UINTN *SegmentNumber,
                                                            UINTN *BusNumber,
                                                            UINTN *DeviceNumber,
                                                            UINTN *FunctionNumber);

struct EFI_PCI_IO_PROTOCOL_ACCESS {
    VOID *Read;
    VOID *Write;
};

struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
    EFI_PCI_IO_PROTOCOL_CONFIG Read;
    EFI_PCI_IO_PROTOCOL_CONFIG Write;
};

struct EFI_PCI_IO_PROTOCOL {
    VOID *PollMem;
    VOID *PollIo;
    EFI_PCI_IO_PROTOCOL_ACCESS Mem;
    EFI_PCI_IO_PROTOCOL_ACCESS Io;
    EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
    VOID *CopyMem;
    VOID *Map;
    VOID *Unmap;
    VOID *AllocateBuffer;
    VOID *FreeBuffer;
    VOID *Flush;
    EFI_PCI_IO_PROTOCOL_GET_LOCATION GetLocation;
    VOID *Attributes;
    VOID *GetBarAttributes;
    VOID *SetBarAttributes;
    UINT64 RomSize;
    VOID *RomImage;
};

static_assert(sizeof(EFI_PCI_IO_PROTOCOL_WIDTH) == 4 && EfiPciIoWidthUint16 == 1);
static_assert(sizeof(EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS) == 8);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, Mem) == 8);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, Io) == 16);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, Pci) == 24);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, Pci.Write) == 28);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, CopyMem) == 32);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 56);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, SetBarAttributes) == 68);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, RomSize) == 72);
static_assert(__builtin_offsetof(EFI_PCI_IO_PROTOCOL, RomImage) == 80);
static_assert(sizeof(EFI_PCI_IO_PROTOCOL) == 88);
