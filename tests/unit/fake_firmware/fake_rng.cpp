// LocateProtocol and an EFI_RNG_PROTOCOL of the fake firmware.
#include <gtest/gtest.h>

#include "tests/unit/fake_firmware/fake_boot_media_internal.h"
#include "uefi/rng.h"

namespace fake_firmware {
namespace {

struct Located {
    EFI_GUID guid;
    void *interface;
};
std::vector<Located> located;

EFI_RNG_PROTOCOL rng;
EFI_STATUS raw_answer, default_answer;
std::vector<RngCall> calls;

EFI_STATUS EFIAPI locate_protocol(EFI_GUID *guid, VOID *, VOID **interface)
{
    if (const auto failure = detail::injected_failure("LocateProtocol"))
        return *failure;
    if (guid == nullptr || interface == nullptr)
        return EFI_INVALID_PARAMETER;
    for (const Located &l : located) {
        if (detail::guid_equal(l.guid, *guid)) {
            *interface = l.interface;
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI get_rng(EFI_RNG_PROTOCOL *self, EFI_RNG_ALGORITHM *algorithm, UINTN length,
                          UINT8 *value)
{
    EXPECT_EQ(self, &rng) << "GetRNG: This is not the protocol";
    RngCall call{algorithm != nullptr && detail::guid_equal(*algorithm, EFI_RNG_ALGORITHM_RAW),
                 algorithm == nullptr, length, {}};
    EFI_STATUS status = EFI_UNSUPPORTED;
    if (const auto failure = detail::injected_failure("GetRNG"))
        status = *failure;
    else if (call.raw)
        status = raw_answer;
    else if (call.default_algorithm)
        status = default_answer;
    if (status == EFI_SUCCESS) {
        for (UINTN i = 0; i < length; i++)
            value[i] = static_cast<UINT8>(0x5d + 31 * calls.size() + 7 * i);
        call.bytes.assign(value, value + length);
    }
    calls.push_back(call);
    return status;
}

} // namespace

void add_located_protocol(const EFI_GUID &guid, void *interface)
{
    located.push_back(Located{guid, interface});
}

void install_rng(EFI_STATUS raw, EFI_STATUS fallback)
{
    raw_answer = raw;
    default_answer = fallback;
    add_located_protocol(EFI_RNG_PROTOCOL_GUID, &rng);
}

const std::vector<RngCall> &rng_calls()
{
    return calls;
}

namespace detail {

void reset_rng(EFI_SYSTEM_TABLE &st)
{
    located.clear();
    calls.clear();
    rng = EFI_RNG_PROTOCOL{};
    FAKE_UNEXPECTED_SLOT(rng, GetInfo);
    rng.GetRNG = get_rng;
    register_service("GetRNG");
    st.BootServices->LocateProtocol = locate_protocol;
}

} // namespace detail
} // namespace fake_firmware
