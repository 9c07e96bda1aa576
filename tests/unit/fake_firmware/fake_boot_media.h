// The fake firmware's random numbers, variables, boot volume, device paths
// and Load File 2 provider, on top of fake_boot_services.h.
//
// reset_boot_media() does what reset_boot_services() does and then fills:
// - LocateProtocol over add_located_protocol(); install_rng() adds an
//   EFI_RNG_PROTOCOL whose GetRNG answers per algorithm (raw or the
//   default) and writes bytes that differ from call to call.
// - GetVariable over set_variable(): EFI_NOT_FOUND for an unknown name or
//   vendor; a buffer smaller than the data gets EFI_BUFFER_TOO_SMALL and the
//   size needed.
// - add_volume(device): an EFI_SIMPLE_FILE_SYSTEM_PROTOCOL on the device
//   handle over in-memory files (add_file), names matched exactly against
//   the root directory. Open, GetInfo, Read and Close keep count of the
//   handles open, the root directory included; closing a handle twice, or
//   one that was never opened, fails the test.
// - LocateDevicePath over add_device_path(): the handle whose path (for the
//   protocol asked) is the longest node-wise prefix of the path given; the
//   path is advanced past the matched nodes.
// - add_initrd_provider(): an EFI_LOAD_FILE2_PROTOCOL on a handle with a
//   device path, answering as the Provider record says.
// Failures are injected with fail_call() under the member names:
// "LocateProtocol", "GetRNG", "GetVariable", "LocateDevicePath",
// "OpenVolume", "Open", "GetInfo", "Read", "Close", "LoadFile". An injected
// Close failure still closes the handle, as the firmware's Close always does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/fake_firmware/fake_boot_services.h"
#include "uefi/device_path.h"

namespace fake_firmware {

EFI_SYSTEM_TABLE *reset_boot_media();
// Only the services of this file, fresh, on top of a fake that a test has
// already built with reset_boot_services().
void install_boot_media();

// --- LocateProtocol and the RNG protocol ------------------------------------
void add_located_protocol(const EFI_GUID &guid, void *interface);

struct RngCall {
    bool raw;     // EFI_RNG_ALGORITHM_RAW asked for
    bool default_algorithm; // no algorithm given
    UINTN length;
    std::vector<uint8_t> bytes; // what a successful call wrote
};
void install_rng(EFI_STATUS raw_answer = EFI_SUCCESS, EFI_STATUS default_answer = EFI_SUCCESS);
const std::vector<RngCall> &rng_calls();

// --- variables ---------------------------------------------------------------
void set_variable(const std::u16string &name, const EFI_GUID &vendor, UINT32 attributes,
                  std::vector<uint8_t> data);
// Names of the GetVariable calls, in order.
const std::vector<std::u16string> &variable_reads();

// --- boot volume ---------------------------------------------------------------
void add_volume(EFI_HANDLE device);
// A file of the root directory; info_size is the FileSize that GetInfo
// reports (the byte count when left at its default).
constexpr UINT64 kSizeOfBytes = ~0ull;
void add_file(const std::u16string &name, std::vector<uint8_t> bytes,
              UINT64 info_size = kSizeOfBytes);
// Read hands over at most this many bytes per call (0: no limit).
void set_read_chunk(UINTN bytes);
// The nth Read call writes nothing and reports success with this size.
void set_read_reply(unsigned nth_call, UINTN reported);
// Names given to Open, in order.
const std::vector<std::u16string> &opened_names();
// Handles open now, the root directory included.
unsigned open_handles();

// --- device paths and Load File 2 ----------------------------------------
void add_device_path(EFI_HANDLE handle, const EFI_GUID &protocol, std::vector<uint8_t> path);

struct Provider {
    std::vector<uint8_t> bytes;
    // The size query's answer and the size it reports.
    EFI_STATUS size_answer = EFI_BUFFER_TOO_SMALL;
    UINTN announced = kAnnounceBytes;
    // The load's answer and the size it reports; it writes that many bytes
    // (at most the buffer's size) on success.
    EFI_STATUS load_answer = EFI_SUCCESS;
    UINTN loaded = kAnnounceBytes;
    static constexpr UINTN kAnnounceBytes = ~0u;
};
struct LoadFileCall {
    const EFI_DEVICE_PATH_PROTOCOL *path;
    BOOLEAN boot_policy;
    UINTN size; // on the way in
    void *buffer;
};
void add_initrd_provider(EFI_HANDLE handle, const std::vector<uint8_t> &path, Provider provider);
const std::vector<LoadFileCall> &load_file_calls();

} // namespace fake_firmware
