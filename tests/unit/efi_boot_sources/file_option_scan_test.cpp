// scan_file_option: where the option text counts, which units make the
// name, and where the search goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi/boot_sources/load_files.h"

namespace {

std::vector<std::u16string> names_in(const std::u16string &options)
{
    std::vector<std::u16string> names;
    uint32_t pos = 0;
    CHAR16 name[kFileNameUnits + 1];
    while (scan_file_option(options.data(), options.size(), &pos, u"dtb=", 8, name)) {
        names.emplace_back(name);
        if (names.size() > options.size())
            break;
    }
    return names;
}

struct Case {
    const char *name;
    std::u16string options;
    std::vector<std::u16string> names;
};

const std::u16string kLongName = std::u16string(255, u'n');

// Every name that follows the option text, cut and converted as the scan
// does it, in the order of the options.
TEST(ScanFileOption, FindsEveryNameAfterTheOptionText)
{
    using namespace std::string_literals;
    const Case cases[] = {
        {"no option", u"console=ttyAMA0 root=/dev/vda", {}},
        {"another case", u"DTB=a.dtb Dtb=b.dtb", {}},
        {"text as the last units", u"root=/dev/vda dtb=", {}},
        {"slashes become backslashes", u"dtb=/dtbs/board.dtb quiet", {u"dtbs\\board.dtb"}},
        {"leading separators skipped", u"dtb=\\a/b", {u"a\\b"}},
        {"only separators after the text", u"dtb=//", {u""}},
        {"blank right after the text", u"dtb= x", {u""}},
        {"inside a word", u"xdtb=a.dtb", {u"a.dtb"}},
        {"inside quotes", u"\"dtb=q.dtb\"", {u"q.dtb\""}},
        {"after --", u"root=x -- dtb=c.dtb", {u"c.dtb"}},
        {"carriage return kept", u"dtb=a.dtb\r\n", {u"a.dtb\r"}},
        {"tab kept", u"dtb=a\tb", {u"a\tb"}},
        {"after a line feed", u"dtb=a\ndtb=b", {u"a", u"b"}},
        {"after a NUL", u"dtb=a.dtb\0dtb=b.dtb"s, {u"a.dtb", u"b.dtb"}},
        {"name up to the end", u"dtb=a", {u"a"}},
        {"two options", u"dtb=one dtb=two", {u"one", u"two"}},
        {"300 units: 255, then the rest searched",
         u"dtb=" + kLongName + u"xdtb=tail" + std::u16string(36, u'm'),
         {kLongName, u"tail" + std::u16string(36, u'm')}},
        {"255 units then a blank", u"dtb=" + kLongName + u" dtb=z", {kLongName, u"z"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_in(c.options), c.names);
    }
}

// The search starts at *pos and leaves it after the last unit consumed.
TEST(ScanFileOption, SearchResumesAfterTheLastUnitConsumed)
{
    const std::u16string options = u"dtb=ab cd dtb=e";
    CHAR16 name[kFileNameUnits + 1];
    uint32_t pos = 0;
    ASSERT_TRUE(scan_file_option(options.data(), options.size(), &pos, u"dtb=", 8, name));
    EXPECT_EQ(pos, 7u); // after the blank
    ASSERT_TRUE(scan_file_option(options.data(), options.size(), &pos, u"dtb=", 8, name));
    EXPECT_EQ(pos, options.size());
    EXPECT_FALSE(scan_file_option(options.data(), options.size(), &pos, u"dtb=", 8, name));
    EXPECT_EQ(pos, options.size());
}

} // namespace
