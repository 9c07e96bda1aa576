// Runs before the GOT fix-up: reached PC-relatively, no GOT use.
#include "efi/graphics_text.h"

#include <string.h>

bool starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}
