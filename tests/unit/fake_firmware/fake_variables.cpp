// GetVariable of the fake firmware over the variables a test sets.
#include <gtest/gtest.h>

#include "tests/unit/fake_firmware/fake_boot_media_internal.h"

namespace fake_firmware {
namespace {

struct Variable {
    std::u16string name;
    EFI_GUID vendor;
    UINT32 attributes;
    std::vector<uint8_t> data;
};
std::vector<Variable> variables;
std::vector<std::u16string> reads;

EFI_STATUS EFIAPI get_variable(CHAR16 *name, EFI_GUID *vendor, UINT32 *attributes,
                               UINTN *data_size, VOID *data)
{
    if (name == nullptr || vendor == nullptr || data_size == nullptr) {
        ADD_FAILURE() << "GetVariable without a name, vendor or size";
        return EFI_INVALID_PARAMETER;
    }
    reads.emplace_back(name);
    if (const auto failure = detail::injected_failure("GetVariable"))
        return *failure;
    for (const Variable &v : variables) {
        if (v.name != name || !detail::guid_equal(v.vendor, *vendor))
            continue;
        if (*data_size < v.data.size()) {
            *data_size = v.data.size();
            return EFI_BUFFER_TOO_SMALL;
        }
        std::memcpy(data, v.data.data(), v.data.size());
        *data_size = v.data.size();
        if (attributes != nullptr)
            *attributes = v.attributes;
        return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
}

} // namespace

void set_variable(const std::u16string &name, const EFI_GUID &vendor, UINT32 attributes,
                  std::vector<uint8_t> data)
{
    variables.push_back(Variable{name, vendor, attributes, std::move(data)});
}

const std::vector<std::u16string> &variable_reads()
{
    return reads;
}

namespace detail {

void reset_variables(EFI_SYSTEM_TABLE &st)
{
    variables.clear();
    reads.clear();
    st.RuntimeServices->GetVariable = get_variable;
}

} // namespace detail
} // namespace fake_firmware
