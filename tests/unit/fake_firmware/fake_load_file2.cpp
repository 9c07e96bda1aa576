// An EFI_LOAD_FILE2_PROTOCOL provider of the fake firmware.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/fake_firmware/fake_boot_media_internal.h"
#include "uefi/load_file2.h"

namespace fake_firmware {
namespace {

EFI_LOAD_FILE2_PROTOCOL protocol;
Provider provider;
std::vector<LoadFileCall> calls;

UINTN announced_size()
{
    return provider.announced == Provider::kAnnounceBytes ? provider.bytes.size()
                                                          : provider.announced;
}

EFI_STATUS EFIAPI load_file(EFI_LOAD_FILE2_PROTOCOL *self, EFI_DEVICE_PATH_PROTOCOL *path,
                            BOOLEAN boot_policy, UINTN *size, VOID *buffer)
{
    EXPECT_EQ(self, &protocol) << "LoadFile: This is not the protocol";
    calls.push_back(LoadFileCall{path, boot_policy, *size, buffer});
    if (const auto failure = detail::injected_failure("LoadFile"))
        return *failure;
    if (buffer == nullptr || *size < announced_size()) {
        if (provider.size_answer == EFI_BUFFER_TOO_SMALL || provider.size_answer == EFI_SUCCESS)
            *size = announced_size();
        return provider.size_answer;
    }
    if (provider.load_answer != EFI_SUCCESS)
        return provider.load_answer;
    const UINTN loaded =
        provider.loaded == Provider::kAnnounceBytes ? provider.bytes.size() : provider.loaded;
    std::memcpy(buffer, provider.bytes.data(),
                std::min<UINTN>({loaded, *size, provider.bytes.size()}));
    *size = loaded;
    return EFI_SUCCESS;
}

} // namespace

void add_initrd_provider(EFI_HANDLE handle, const std::vector<uint8_t> &path, Provider p)
{
    provider = std::move(p);
    add_protocol(handle, EFI_LOAD_FILE2_PROTOCOL_GUID, &protocol);
    add_device_path(handle, EFI_LOAD_FILE2_PROTOCOL_GUID, path);
}

const std::vector<LoadFileCall> &load_file_calls()
{
    return calls;
}

namespace detail {

void reset_load_file2(EFI_SYSTEM_TABLE &)
{
    protocol.LoadFile = load_file;
    provider = Provider{};
    calls.clear();
    register_service("LoadFile");
}

} // namespace detail
} // namespace fake_firmware
