// Runs before the GOT fix-up: no GOT use (see include/no_got.h).
//
// Argument splitting: blanks outside double quotes separate arguments, a
// quote flips the quoting anywhere, and quotes are stripped only around a
// whole argument or around a value.
#include "efi/cmdline/option_text.h"

#include <stddef.h>
#include <string.h>

#include "lib/char_class.h"

char *skip_white_space(char *text)
{
    while (char_has_class(*text, kCharSpace))
        ++text;
    return text;
}

char *split_next_arg(char *args, char **name, char **value)
{
    const bool quoted = *args == '"';
    if (quoted)
        ++args;

    bool in_quotes = quoted;
    size_t separator = 0;
    size_t i = 0;
    for (; args[i] != '\0'; ++i) {
        const char c = args[i];
        if (!in_quotes && char_has_class(c, kCharSpace))
            break;
        if (separator == 0 && c == '=' && i > 0)
            separator = i;
        else if (c == '"')
            in_quotes = !in_quotes;
    }
    char *stop = args + i;

    *name = args;
    *value = nullptr;
    if (separator != 0) {
        args[separator] = '\0';
        char *v = args + separator + 1;
        if (*v == '"') {
            ++v;
            if (stop[-1] == '"')
                stop[-1] = '\0';
        }
        *value = v;
    }
    if (quoted && stop[-1] == '"')
        stop[-1] = '\0';

    if (*stop != '\0') {
        *stop = '\0';
        ++stop;
    }
    return skip_white_space(stop);
}

bool option_list_has(const char *list, const char *item)
{
    const size_t length = strlen(item);
    if (length == 0)
        return false;
    for (const char *element = list;;) {
        if (strncmp(element, item, length) == 0 &&
            (element[length] == ',' || element[length] == '\0'))
            return true;
        element = strchr(element, ',');
        if (element == nullptr)
            return false;
        ++element;
    }
}
