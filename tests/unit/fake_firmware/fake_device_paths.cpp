// LocateDevicePath of the fake firmware over the device paths a test adds.
#include <gtest/gtest.h>

#include "tests/unit/fake_firmware/fake_boot_media_internal.h"

namespace fake_firmware {
namespace {

// Answers LocateDevicePath from a list that add_device_path() fills. locate_device_path() skips
// entries for other protocols and asks matched_bytes() how much of the given path each remaining
// entry covers; the longest full match decides the handle. Paths must be added after
// reset_device_paths(), which empties the list.
struct PathEntry {
    EFI_HANDLE handle;
    EFI_GUID protocol;
    std::vector<uint8_t> path;
};
std::vector<PathEntry> entries;

bool is_end(const uint8_t *node)
{
    return node[0] == END_DEVICE_PATH_TYPE;
}

UINTN node_length(const uint8_t *node)
{
    // Little-endian, with the node's 4-byte header included: bytes 0x04 0x01 give 4 + 256 = 260.
    return node[2] | (node[3] << 8);
}

// Bytes of the given path that entry's nodes match, the end node not
// counted; 0 when they do not all match.
UINTN matched_bytes(const std::vector<uint8_t> &entry, const uint8_t *given)
{
    UINTN offset = 0;
    while (!is_end(&entry[offset])) {
        const UINTN length = node_length(&entry[offset]);
        // The end check comes first so that no comparison starts beyond the given path's end.
        // Equal lengths keep one offset valid for both paths.
        if (is_end(given + offset) || node_length(given + offset) != length ||
            std::memcmp(&entry[offset], given + offset, length) != 0)
            return 0;
        offset += length;
    }
    return offset;
}

EFI_STATUS EFIAPI locate_device_path(EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path,
                                     EFI_HANDLE *device)
{
    if (const auto failure = detail::injected_failure("LocateDevicePath"))
        return *failure;
    if (protocol == nullptr || path == nullptr || *path == nullptr || device == nullptr)
        return EFI_INVALID_PARAMETER;
    const auto *given = reinterpret_cast<const uint8_t *>(*path);
    const PathEntry *best = nullptr;
    UINTN best_bytes = 0;
    for (const PathEntry &e : entries) {
        if (!detail::guid_equal(e.protocol, *protocol))
            continue;
        const UINTN bytes = matched_bytes(e.path, given);
        // Strictly greater, so the entry added first wins a tie and one that matches 0 bytes is
        // never chosen. Of matches of 12 and 18 bytes the second wins, and *path moves on by 18.
        if (bytes > best_bytes) {
            best = &e;
            best_bytes = bytes;
        }
    }
    if (best == nullptr)
        return EFI_NOT_FOUND;
    *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<uint8_t *>(given) + best_bytes);
    *device = best->handle;
    return EFI_SUCCESS;
}

} // namespace

void add_device_path(EFI_HANDLE handle, const EFI_GUID &protocol, std::vector<uint8_t> path)
{
    entries.push_back(PathEntry{handle, protocol, std::move(path)});
}

namespace detail {

void reset_device_paths(EFI_SYSTEM_TABLE &st)
{
    entries.clear();
    st.BootServices->LocateDevicePath = locate_device_path;
}

} // namespace detail
} // namespace fake_firmware
