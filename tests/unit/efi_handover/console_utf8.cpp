#include "tests/unit/efi_handover/console_utf8.h"

#include "tests/unit/fake_firmware/fake_firmware.h"

std::string console_utf8()
{
    std::string text;
    for (char16_t unit : fake_firmware::console_text()) {
        if (unit != u'\r')
            text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return text;
}
