// An older tag list at r2 (ATAG_CORE first, ATAG_NONE last) is summed with
// CRC-32 over its bytes, terminator included, so that the host can tell it
// arrived untouched.
#include "boot_info.h"

#include "crc32.h"
#include "report.h"

namespace {

constexpr uint32_t kTagCore = 0x54410001;
constexpr uint32_t kLongestList = 4096;

const uint32_t *words(uint32_t address)
{
    return reinterpret_cast<const uint32_t *>(address);
}

}  // namespace

bool is_tag_list(uint32_t address)
{
    return address != 0 && address % 4 == 0 && words(address)[1] == kTagCore;
}

bool report_tag_list(uint32_t address)
{
    uint32_t length = 0;
    for (;;) {
        const uint32_t tag_words = words(address + length)[0];
        if (tag_words == 0) {
            length += 8;        // ATAG_NONE: size word 0 and tag word 0
            break;
        }
        length += 4 * tag_words;
        if (tag_words < 2 || length >= kLongestList) {
            report_text("atag_list", "unterminated");
            return false;
        }
    }
    report_hex("atag_size", length);
    report_hex("atag_crc", crc32(reinterpret_cast<const void *>(address), length));
    return true;
}
