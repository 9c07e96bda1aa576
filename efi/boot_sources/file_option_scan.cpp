// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
//
// Finds the file names that follow an option text in the raw UTF-16 load
// options. The whole buffer is searched: NUL and line-feed units do not
// end it.
#include <string.h>

#include "efi/boot_sources/load_files.h"

void adjust_load_options(const CHAR16 **, uint32_t *)
{
}

bool scan_file_option(const CHAR16 *options, uint32_t units, uint32_t *pos, const CHAR16 *option,
                      uint32_t option_size, CHAR16 *name)
{
    const uint32_t option_units = option_size / 2;
    for (uint32_t p = *pos; p + option_units < units; p++) {
        if (memcmp(options + p, option, option_size) != 0)
            continue;

        uint32_t i = p + option_units;
        while (i < units && (options[i] == u'/' || options[i] == u'\\'))
            i++;
        uint32_t length = 0;
        while (i < units && length < kFileNameUnits) {
            const CHAR16 unit = options[i++];
            if (unit == 0 || unit == u' ' || unit == u'\n')
                break;
            name[length++] = unit == u'/' ? u'\\' : unit;
        }
        name[length] = 0;
        *pos = i;
        return true;
    }
    return false;
}
