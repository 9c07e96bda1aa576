// Whether UEFI Secure Boot is in force, from the firmware's variables.
#pragma once

enum secure_boot_mode {
    secure_boot_undetermined = 1,
    secure_boot_disabled = 2,
    secure_boot_enabled = 3,
};

// Reads SecureBoot, SetupMode and the boot shim's MokSBStateRT. Prints an
// error when SecureBoot cannot be read, a note when the answer is enabled.
secure_boot_mode secure_boot_state();
