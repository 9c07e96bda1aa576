// HandleProtocol and LocateHandle of the fake firmware over the protocols
// that a test adds.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/fake_firmware/fake_boot_services_internal.h"

namespace fake_firmware {
namespace {

struct Installed {
    EFI_HANDLE handle;
    EFI_GUID guid;
    void *interface;
};
std::vector<Installed> installed;

bool same_guid(const EFI_GUID &a, const EFI_GUID &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

EFI_STATUS EFIAPI handle_protocol(EFI_HANDLE handle, EFI_GUID *guid, VOID **interface)
{
    if (const auto failure = detail::injected_failure("HandleProtocol"))
        return *failure;
    if (guid == nullptr || interface == nullptr)
        return EFI_INVALID_PARAMETER;
    for (const Installed &p : installed) {
        if (p.handle == handle && same_guid(p.guid, *guid)) {
            *interface = p.interface;
            return EFI_SUCCESS;
        }
    }
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI locate_handle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *guid, VOID *,
                                UINTN *buffer_size, EFI_HANDLE *buffer)
{
    if (const auto failure = detail::injected_failure("LocateHandle"))
        return *failure;
    if (type != ByProtocol || guid == nullptr || buffer_size == nullptr) {
        ADD_FAILURE() << "LocateHandle: only ByProtocol searches are implemented";
        return EFI_INVALID_PARAMETER;
    }
    std::vector<EFI_HANDLE> found;
    for (const Installed &p : installed) {
        if (same_guid(p.guid, *guid))
            found.push_back(p.handle);
    }
    if (found.empty())
        return EFI_NOT_FOUND;
    const UINTN needed = found.size() * sizeof(EFI_HANDLE);
    if (*buffer_size < needed || buffer == nullptr) {
        *buffer_size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, found.data(), needed);
    *buffer_size = needed;
    return EFI_SUCCESS;
}

} // namespace

void add_protocol(EFI_HANDLE handle, const EFI_GUID &guid, void *interface)
{
    installed.push_back(Installed{handle, guid, interface});
}

namespace detail {

void reset_protocols(EFI_SYSTEM_TABLE &st)
{
    installed.clear();
    st.BootServices->HandleProtocol = handle_protocol;
    st.BootServices->LocateHandle = locate_handle;
}

} // namespace detail
} // namespace fake_firmware
