// Splitting a writable command line into arguments, and comma lists.
#include <gtest/gtest.h>

#include <string>

#include "efi/cmdline/option_text.h"

namespace {

// Splits the whole text as the option parser does and renders each argument
// as [name] or [name|value].
std::string split_all(std::string text)
{
    std::string out;
    char *p = skip_white_space(text.data());
    while (*p != '\0') {
        char *name;
        char *value;
        p = split_next_arg(p, &name, &value);
        out += "[" + std::string(name);
        if (value != nullptr)
            out += "|" + std::string(value);
        out += "]";
    }
    return out;
}

// Blanks (0x09 to 0x0d, 0x20, 0xa0) outside double quotes separate arguments;
// the first '=' after the first byte separates name and value; quotes are
// stripped only around a whole argument or a value.
TEST(SplitNextArg, BlanksEqualsAndQuotesShapeEachArgument)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"a b", "[a][b]"},
        {" \t a\r\n\v\fb  ", "[a][b]"},
        {"a=1 b=2", "[a|1][b|2]"},
        {"a= b", "[a|][b]"},
        {"a==b", "[a|=b]"},
        {"a=b=c", "[a|b=c]"},
        {"=a=b", "[=a|b]"},
        {"=", "[=]"},
        {"--", "[--]"},
        {"--=1", "[--|1]"},
        {"\"a b\"", "[a b]"},
        {"\"a b\" c", "[a b][c]"},
        {"\"a=b c\" d", "[a|b c][d]"},
        {"\"=x\"", "[=x]"},
        {"a=\"b c\" d", "[a|b c][d]"},
        {"a=\"b c d", "[a|b c d]"},
        {"\"a b c", "[a b c]"},
        {"a=\"\" b", "[a|][b]"},
        {"a=\"", "[a|]"},
        {"\"\" b", "[][b]"},
        {"\"", "[]"},
        {"ab\"c d\"e f", "[ab\"c d\"e][f]"},
        {"a=b\"c d\" e", "[a|b\"c d\"][e]"},
        {"a\xa0" "b", "[a][b]"},
        {"\xc3\xa0x", "[\xc3][x]"},
        {"x\xc2\xa0", "[x\xc2]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split_all(c.text), c.expected) << "text: " << c.text;
}

// Splitting writes only inside the text: the bytes after its NUL stay.
TEST(SplitNextArg, WritesNothingPastTheText)
{
    const char *texts[] = {"\"", "a=\"", "\"a b", "a=\"b", "x ", "\"\""};
    for (const char *t : texts) {
        std::string buffer = std::string(t) + '\0' + "\"\"guard";
        const std::string after = buffer.substr(strlen(t));
        char *p = skip_white_space(buffer.data());
        while (*p != '\0') {
            char *name;
            char *value;
            p = split_next_arg(p, &name, &value);
            ASSERT_LE(p, buffer.data() + strlen(t)) << t;
        }
        EXPECT_EQ(buffer.substr(strlen(t)), after) << t;
    }
}

// An item is found only as a whole element between commas, case counting.
TEST(OptionListHas, MatchesWholeElementsOnly)
{
    struct Case {
        const char *list;
        const char *item;
        bool found;
    };
    const Case cases[] = {
        {"novamap", "novamap", true},
        {"debug,novamap", "novamap", true},
        {"novamap,debug", "novamap", true},
        {"a,,novamap,", "novamap", true},
        {"novamapx", "novamap", false},
        {"xnovamap", "novamap", false},
        {"nova", "novamap", false},
        {"nova,map", "novamap", false},
        {"NOVAMAP", "novamap", false},
        {"", "novamap", false},
        {",,", "novamap", false},
        {"no_disable_early_pci_dma", "disable_early_pci_dma", false},
        {"a,,b", "", false},
        {"", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(option_list_has(c.list, c.item), c.found) << c.list << " / " << c.item;
}

}
