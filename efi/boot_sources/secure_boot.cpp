// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// Secure Boot state from the firmware's variables. Every variable read
// offers a 1-byte buffer: a longer variable fails with EFI_BUFFER_TOO_SMALL.
#include "efi/boot_sources/secure_boot.h"

#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "uefi/variables.h"

namespace {

constexpr CHAR16 kSecureBoot[] = u"SecureBoot";
constexpr CHAR16 kSetupMode[] = u"SetupMode";
constexpr CHAR16 kMokSBStateRT[] = u"MokSBStateRT";

// GetVariable into *byte; attributes may be null. The firmware does not
// write the name.
EFI_STATUS read_byte_variable(const CHAR16 *name, EFI_GUID vendor, UINT32 *attributes,
                              UINT8 *byte)
{
    UINTN size = 1;
    return system_table->RuntimeServices->GetVariable(const_cast<CHAR16 *>(name), &vendor,
                                                      attributes, &size, byte);
}

} // namespace

secure_boot_mode secure_boot_state()
{
    UINT8 secure_boot;
    const EFI_STATUS status = read_byte_variable(kSecureBoot, EFI_GLOBAL_VARIABLE, nullptr,
                                                 &secure_boot);
    if (status == EFI_NOT_FOUND)
        return secure_boot_disabled;
    if (status != EFI_SUCCESS) {
        log_printf(LOG_ERROR "ERROR: Could not determine UEFI Secure Boot status.\n");
        return secure_boot_undetermined;
    }

    // A SetupMode that cannot be read counts as 0.
    UINT8 setup_mode = 0;
    read_byte_variable(kSetupMode, EFI_GLOBAL_VARIABLE, nullptr, &setup_mode);
    if (secure_boot == 0 || setup_mode == 1)
        return secure_boot_disabled;

    // A boot shim that was told to skip verification leaves a volatile 1.
    UINT32 attributes;
    UINT8 mok_state;
    if (read_byte_variable(kMokSBStateRT, BOOT_SHIM_VENDOR_GUID, &attributes, &mok_state) ==
            EFI_SUCCESS &&
        (attributes & EFI_VARIABLE_NON_VOLATILE) == 0 && mok_state == 1)
        return secure_boot_disabled;

    log_printf(LOG_INFO "UEFI Secure Boot is enabled.\n");
    return secure_boot_enabled;
}
