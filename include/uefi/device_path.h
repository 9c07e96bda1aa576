// Device paths: a packed run of nodes, each with its type, subtype and
// byte length, closed by an end node. Nodes are byte-aligned in general;
// the ones the EFI stub builds are laid out so that their fields align.
#pragma once

#include "uefi/types.h"

constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 MEDIA_VENDOR_DP = 0x03;
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7f;
constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xff;

struct EFI_DEVICE_PATH_PROTOCOL {
    UINT8 Type;
    UINT8 SubType;
    UINT8 Length[2]; // little-endian byte length of the node, header included
};

struct VENDOR_DEVICE_PATH {
    EFI_DEVICE_PATH_PROTOCOL Header;
    EFI_GUID Guid;
};

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4 && alignof(EFI_DEVICE_PATH_PROTOCOL) == 1);
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);
static_assert(__builtin_offsetof(VENDOR_DEVICE_PATH, Guid) == 4);

constexpr UINT16 device_path_node_length(const EFI_DEVICE_PATH_PROTOCOL &node)
{
    return static_cast<UINT16>(node.Length[0] | (node.Length[1] << 8));
}
