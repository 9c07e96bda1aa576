// InstallConfigurationTable of the fake firmware and the system table's
// array of configuration tables.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/fake_firmware/fake_boot_services_internal.h"

namespace fake_firmware {
namespace {

std::vector<EFI_CONFIGURATION_TABLE> entries;

bool same_guid(const EFI_GUID &a, const EFI_GUID &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void publish()
{
    tables().NumberOfTableEntries = entries.size();
    tables().ConfigurationTable = entries.empty() ? nullptr : entries.data();
}

EFI_STATUS install(const EFI_GUID &guid, void *table)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!same_guid(it->VendorGuid, guid))
            continue;
        if (table == nullptr)
            entries.erase(it);
        else
            it->VendorTable = table;
        publish();
        return EFI_SUCCESS;
    }
    if (table == nullptr)
        return EFI_NOT_FOUND;
    entries.push_back(EFI_CONFIGURATION_TABLE{guid, table});
    publish();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI install_configuration_table(const EFI_GUID *guid, VOID *table)
{
    if (const auto failure = detail::injected_failure("InstallConfigurationTable"))
        return *failure;
    if (guid == nullptr)
        return EFI_INVALID_PARAMETER;
    return install(*guid, table);
}

} // namespace

void add_config_table(const EFI_GUID &guid, void *table)
{
    install(guid, table);
}

void *config_table(const EFI_GUID &guid)
{
    for (const EFI_CONFIGURATION_TABLE &entry : entries) {
        if (same_guid(entry.VendorGuid, guid))
            return entry.VendorTable;
    }
    return nullptr;
}

namespace detail {

void reset_tables(EFI_SYSTEM_TABLE &st)
{
    entries.clear();
    st.BootServices->InstallConfigurationTable = install_configuration_table;
    publish();
}

} // namespace detail
} // namespace fake_firmware
