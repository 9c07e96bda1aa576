// EFI_LOAD_FILE2_PROTOCOL: a driver that hands over a file named by a
// device path (not a boot option).
#pragma once

#include "uefi/device_path.h"
#include "uefi/status.h"
#include "uefi/types.h"

constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID = {
    0x4006c0c1, 0xfcb3, 0x403e, {0x99, 0x6d, 0x4a, 0x6c, 0x87, 0x24, 0xe0, 0x6d}};

struct EFI_LOAD_FILE2_PROTOCOL;

// With no Buffer (or a too small one) the driver answers
// EFI_BUFFER_TOO_SMALL and sets *BufferSize to the file's size.
typedef EFI_STATUS(EFIAPI *EFI_LOAD_FILE2)(EFI_LOAD_FILE2_PROTOCOL *This,
                                           EFI_DEVICE_PATH_PROTOCOL *FilePath, BOOLEAN BootPolicy,
                                           UINTN *BufferSize, VOID *Buffer);

struct EFI_LOAD_FILE2_PROTOCOL {
    EFI_LOAD_FILE2 LoadFile;
};

static_assert(sizeof(EFI_LOAD_FILE2_PROTOCOL) == 4);
