// secure_boot_state: every combination of SecureBoot, SetupMode and the
// boot shim's MokSBStateRT that decides the answer, with its one message.
#include <gtest/gtest.h>

#include <optional>

#include "efi/boot_sources/secure_boot.h"
#include "tests/unit/efi_boot_sources/boot_media_fixture.h"
#include "uefi/variables.h"

namespace {

using fake_firmware::console_text_utf8;

constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kNonVolatile = EFI_VARIABLE_NON_VOLATILE | kVolatile;
constexpr char kUndetermined[] = "EFI stub: ERROR: Could not determine UEFI Secure Boot status.\n";
constexpr char kEnabled[] = "EFI stub: UEFI Secure Boot is enabled.\n";

using Bytes = std::optional<std::vector<uint8_t>>;

struct Case {
    const char *name;
    Bytes secure_boot;
    Bytes setup_mode;
    Bytes mok_state;
    UINT32 mok_attributes;
    unsigned failing_read; // GetVariable call that fails (0: none)
    secure_boot_mode expected;
    const char *message;
    std::vector<std::u16string> reads;
};

const std::vector<std::u16string> kSb = {u"SecureBoot"};
const std::vector<std::u16string> kSbSm = {u"SecureBoot", u"SetupMode"};
const std::vector<std::u16string> kAll = {u"SecureBoot", u"SetupMode", u"MokSBStateRT"};
const std::vector<uint8_t> k0 = {0}, k1 = {1}, k2 = {2}, k1Long = {1, 0};

// Each combination of the three variables, and each unreadable one: the
// state, the one message and the variables read, in order.
TEST(SecureBootState, EachVariableCombinationGivesItsStateAndMessage)
{
    const Case cases[] = {
        {"SecureBoot absent", {}, k1, k0, kVolatile, 0, secure_boot_disabled, "", kSb},
        {"SecureBoot unreadable", k1, {}, {}, 0, 1, secure_boot_undetermined, kUndetermined, kSb},
        {"SecureBoot of 2 bytes", k1Long, {}, {}, 0, 0, secure_boot_undetermined, kUndetermined,
         kSb},
        {"SecureBoot 0", k0, k0, {}, 0, 0, secure_boot_disabled, "", kSbSm},
        {"setup mode", k1, k1, {}, 0, 0, secure_boot_disabled, "", kSbSm},
        {"SecureBoot 2 counts as on", k2, k0, {}, 0, 0, secure_boot_enabled, kEnabled, kAll},
        {"SetupMode absent, no shim", k1, {}, {}, 0, 0, secure_boot_enabled, kEnabled, kAll},
        {"SetupMode unreadable counts as 0", k1, k1, {}, 0, 2, secure_boot_enabled, kEnabled, kAll},
        {"SetupMode of 2 bytes counts as 0", k1, k1Long, {}, 0, 0, secure_boot_enabled, kEnabled,
         kAll},
        {"SetupMode absent, shim says off", k1, {}, k1, kVolatile, 0, secure_boot_disabled, "",
         kAll},
        {"shim state non-volatile", k1, k0, k1, kNonVolatile, 0, secure_boot_enabled, kEnabled,
         kAll},
        {"shim state 0", k1, k0, k0, kVolatile, 0, secure_boot_enabled, kEnabled, kAll},
        {"shim state of 2 bytes", k1, k0, k1Long, kVolatile, 0, secure_boot_enabled, kEnabled,
         kAll},
        {"shim state unreadable", k1, k0, k1, kVolatile, 3, secure_boot_enabled, kEnabled, kAll},
    };
    BootMedia media;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        media.set_up();
        if (c.secure_boot)
            fake_firmware::set_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, kNonVolatile,
                                        *c.secure_boot);
        if (c.setup_mode)
            fake_firmware::set_variable(u"SetupMode", EFI_GLOBAL_VARIABLE, kVolatile,
                                        *c.setup_mode);
        if (c.mok_state)
            fake_firmware::set_variable(u"MokSBStateRT", BOOT_SHIM_VENDOR_GUID, c.mok_attributes,
                                        *c.mok_state);
        if (c.failing_read != 0)
            fake_firmware::fail_call("GetVariable", c.failing_read, EFI_DEVICE_ERROR);

        EXPECT_EQ(secure_boot_state(), c.expected);
        EXPECT_EQ(console_text_utf8(), c.message);
        EXPECT_EQ(fake_firmware::variable_reads(), c.reads);
    }
}

// The variables are looked up under their own vendors: the same names
// under another vendor do not count.
TEST(SecureBootState, VariablesCountOnlyUnderTheirOwnVendor)
{
    BootMedia media;
    media.set_up();
    fake_firmware::set_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, kNonVolatile, k1);
    fake_firmware::set_variable(u"SetupMode", BOOT_SHIM_VENDOR_GUID, kVolatile, k1);
    fake_firmware::set_variable(u"MokSBStateRT", EFI_GLOBAL_VARIABLE, kVolatile, k1);
    EXPECT_EQ(secure_boot_state(), secure_boot_enabled);

    media.set_up();
    fake_firmware::set_variable(u"SecureBoot", BOOT_SHIM_VENDOR_GUID, kNonVolatile, k1);
    EXPECT_EQ(secure_boot_state(), secure_boot_disabled);
}

} // namespace
