// Thousands of seeded random load options: the conversion and the option
// parser never touch memory outside their buffers (each sits against an
// inaccessible page), the command line is valid UTF-8 of at most 1023 bytes
// and equals the reference conversion cut at the last blank outside quotes,
// and parsing it succeeds and releases its copy.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "efi/cmdline/boot_options.h"
#include "efi/cmdline/load_options.h"
#include "efi/console/log_printf.h"
#include "efi/entry/system_table.h"
#include "tests/unit/fake_firmware/fake_firmware.h"

namespace {

// Random UTF-16 units are converted by load_options_to_cmdline, and the result is compared with a
// second conversion written out here in its simplest form. random_options supplies the units,
// reference_conversion and expected_text the wanted bytes, and is_valid_utf8 checks the encoding
// without relying on that reference. After the firmware reset a run installs its own pool
// functions, so the buffers handed out by AllocatePool end at a guard page too. Those two
// functions share guarded_pools, which a run has to leave empty because the next one counts its
// entries.
constexpr int kRuns = 3000;
// Longest text in bytes without the NUL. A blank at offset 1023 still serves as a cut point, since
// the text before it is exactly 1023 bytes long.
constexpr size_t kLimit = 1023;

// size bytes that end exactly where an inaccessible page begins.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds size up to whole pages and adds the guard page. With 4096-byte pages, size 10
        // maps 8192 bytes and the data starts at offset 4086; size 0 maps the guard page alone, so
        // even a one-byte read through data() faults.
        length_ = (size + page - 1) / page * page + page;
        base_ = static_cast<char *>(
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        mprotect(base_ + length_ - page, page, PROT_NONE);
        data_ = base_ + length_ - page - size;
    }
    ~GuardedBlock() { munmap(base_, length_); }
    // The destructor unmaps the pages, so a copy would unmap them a second time.
    GuardedBlock(const GuardedBlock &) = delete;
    GuardedBlock &operator=(const GuardedBlock &) = delete;

    char *data() const { return data_; }

private:
    char *base_;
    char *data_;
    size_t length_;
};

// Pool blocks against a guard page, in place of the fake's heap blocks.
std::map<void *, GuardedBlock *> guarded_pools;

EFI_STATUS EFIAPI guarded_allocate_pool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer)
{
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function that returns
    // void.
    EXPECT_EQ(type, EfiLoaderData);
    auto *block = new GuardedBlock(size);
    // Keyed by the address the caller receives, the one thing FreePool gets back to find the
    // block.
    guarded_pools[block->data()] = block;
    *buffer = block->data();
    return EFI_SUCCESS;
}

// Freeing unmaps the pages, so a later access through the old pointer faults as long as nothing
// else has been mapped there.
EFI_STATUS EFIAPI guarded_free_pool(VOID *buffer)
{
    const auto it = guarded_pools.find(buffer);
    if (it == guarded_pools.end()) {
        ADD_FAILURE() << "FreePool of an unknown block";
        return EFI_INVALID_PARAMETER;
    }
    // The block goes first, since erase invalidates the iterator that leads to it.
    delete it->second;
    guarded_pools.erase(it);
    return EFI_SUCCESS;
}

// The no-break space 0xa0 is left out: it becomes two UTF-8 bytes and is no cut point, and
// random_unit produces it to exercise that.
bool is_blank(char16_t u)
{
    return (u >= 0x09 && u <= 0x0d) || u == 0x20;
}

// Expects a code point that is no surrogate. For example 0x20ac takes the three-byte branch and
// gives e2 82 ac.
void append_utf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// The whole text up to a NUL or line feed in UTF-8 (an unpaired surrogate
// as U+FFFD, a high surrogate in the last unit dropped), the byte offsets
// of the blanks outside double quotes, and the ends of the U+FFFD that
// stand for a high surrogate.
struct Reference {
    std::string text;
    // In ascending order; an offset equals the length of the text when it is cut there, without
    // the blank.
    std::vector<size_t> cut_points;
    std::vector<size_t> lone_high_ends;
};

Reference reference_conversion(const char16_t *units, size_t count)
{
    Reference r;
    bool in_quotes = false;
    for (size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        // Tested before anything is appended, so the terminator leaves no trace in the text.
        if (u == 0 || u == u'\n')
            break;
        if (u == u'"')
            in_quotes = !in_quotes;
        else if (!in_quotes && is_blank(u))
            r.cut_points.push_back(r.text.size());
        if (u >= 0xd800 && u <= 0xdbff) {
            // Compares with the unit count, not with a NUL: a high surrogate followed by a NUL
            // goes on to the branch below and becomes U+FFFD.
            if (i + 1 == count)
                break;
            if (units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
                // For 0xd83d 0xde00 this is 0x10000 + 0xf400 + 0x200 = 0x1f600. The extra
                // increment then skips the low half, which would otherwise be taken for an
                // unpaired one.
                append_utf8(r.text, 0x10000 + ((u - 0xd800) << 10) + (units[i + 1] - 0xdc00));
                ++i;
            } else {
                append_utf8(r.text, 0xfffd);
                r.lone_high_ends.push_back(r.text.size());
            }
        } else if (u >= 0xdc00 && u <= 0xdfff) {
            append_utf8(r.text, 0xfffd);
        } else {
            append_utf8(r.text, u);
        }
    }
    return r;
}

// Well-formed UTF-8: shortest forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(const std::string &s)
{
    // Smallest code point allowed for 0, 1, 2 and 3 continuation bytes; c0 af decodes to 0x2f,
    // below 0x80, and is refused as overlong.
    static const uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < s.size();) {
        // Unsigned, because where plain char is signed a byte from 0x80 up would be negative and
        // pass as ASCII.
        const unsigned char lead = s[i];
        size_t continuations;
        uint32_t cp;
        if (lead < 0x80) {
            continuations = 0;
            cp = lead;
        } else if ((lead & 0xe0) == 0xc0) {
            continuations = 1;
            cp = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            continuations = 2;
            cp = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            continuations = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= continuations; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
                return false;
            cp = cp << 6 | (s[i + k] & 0x3f);
        }
        if (cp < kShortest[continuations] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += continuations + 1;
    }
    return true;
}

char16_t random_unit(std::mt19937 &rng)
{
    // Repeated entries raise the odds: the blank fills three of the 14 places and the quote two,
    // which favours cut points and changes of the quote state.
    static const char16_t specials[] = {u' ', u' ', u' ', u'\t', u'\r', u'"', u'"', u'=',
                                        u',', u'-', 0x00a0, 0x00e0, 0xfffd, 0xffff};
    // Shares in thousandths: 450 letters, 200 specials, 80 two-byte and 80 three-byte units, 60
    // high and 60 low surrogates, 5 NULs, 5 line feeds, and 60 drawn from the full 16-bit range.
    const unsigned pick = rng() % 1000;
    if (pick < 450)
        return static_cast<char16_t>(u'a' + rng() % 26);
    if (pick < 650)
        return specials[rng() % (sizeof(specials) / sizeof(specials[0]))];
    if (pick < 730)
        return static_cast<char16_t>(0x80 + rng() % 0x780);
    if (pick < 810)
        return static_cast<char16_t>(0x800 + rng() % (0xd800 - 0x800));
    if (pick < 870)
        return static_cast<char16_t>(0xd800 + rng() % 0x400);
    if (pick < 930)
        return static_cast<char16_t>(0xdc00 + rng() % 0x400);
    if (pick < 935)
        return u'\0';
    if (pick < 940)
        return u'\n';
    return static_cast<char16_t>(rng());
}

std::u16string random_options(std::mt19937 &rng)
{
    static const char16_t *const words[] = {u"quiet", u"noinitrd", u"efi=novamap,debug",
                                            u"efi=", u"video=efifb:", u"800x600-16", u"--",
                                            u"mode=0x1f,auto"};
    const unsigned shape = rng() % 10;
    // Two shapes in ten stay below 40 units, five below 1200 and three below 4096, so lengths fall
    // on both sides of the limit.
    const size_t length = shape < 2 ? rng() % 40 : shape < 7 ? rng() % 1200 : rng() % 4096;
    std::u16string units;
    while (units.size() < length) {
        if (rng() % 40 == 0)
            units += words[rng() % (sizeof(words) / sizeof(words[0]))];
        else
            units += random_unit(rng);
    }
    // A word can overshoot the length: 8 units plus "quiet" make 13, and with length 10 just "qu"
    // remains of it.
    units.resize(length);
    return units;
}

// The cut that the limit imposes on the reference text: none when it fits,
// else at the last blank outside quotes within the first 1024 bytes.
std::string expected_text(const Reference &r, bool *cut, size_t *cut_length)
{
    *cut = r.text.size() > kLimit;
    if (!*cut)
        return r.text;
    // Stays 0 when no blank outside quotes lies within the limit, and the expected text is then
    // empty.
    size_t at = 0;
    for (size_t p : r.cut_points) {
        // The offsets ascend, so the last one that passes is the rightmost usable cut.
        if (p <= kLimit)
            at = p;
    }
    *cut_length = at;
    return r.text.substr(0, at);
}

bool ends_with_lone_high(const Reference &r, size_t length)
{
    for (size_t end : r.lone_high_ends) {
        if (end == length)
            return true;
    }
    return false;
}

TEST(CommandLineProperty, RandomLoadOptionsStayInBoundsAndConvertFaithfully)
{
    std::mt19937 rng(0x0c0ffee);
    for (int run = 0; run < kRuns; ++run) {
        fake_firmware::reset();
        system_table->BootServices->AllocatePool = guarded_allocate_pool;
        system_table->BootServices->FreePool = guarded_free_pool;
        log_threshold = 7;

        const std::u16string units = random_options(rng);
        // About half the runs count one byte more than the whole units. The conversion has to
        // ignore it, and the reference below is given the unit count without it.
        const uint32_t size_bytes = static_cast<uint32_t>(units.size() * 2 + rng() % 2);
        GuardedBlock options(size_bytes);
        std::memcpy(options.data(), units.data(), units.size() * 2);
        if (size_bytes % 2 != 0)
            options.data()[size_bytes - 1] = 'x';

        EFI_LOADED_IMAGE_PROTOCOL image{};
        image.LoadOptions = options.data();
        image.LoadOptionsSize = size_bytes;
        int32_t reported = 0;
        char *cmdline = load_options_to_cmdline(&image, &reported);
        ASSERT_NE(cmdline, nullptr) << "run " << run;

        const std::string text(cmdline);
        ASSERT_LE(text.size(), kLimit) << "run " << run;
        ASSERT_EQ(reported, static_cast<int32_t>(text.size() + 1)) << "run " << run;
        ASSERT_TRUE(is_valid_utf8(text)) << "run " << run;

        const Reference ref =
            reference_conversion(reinterpret_cast<const char16_t *>(options.data()), units.size());
        bool cut = false;
        size_t cut_length = 0;
        const std::string expected = expected_text(ref, &cut, &cut_length);
        // The converter may leave out a U+FFFD that would end the text, where the reference keeps
        // it. For "a" and 0xd800 before the cut, the reference has 4 bytes and the result 1; this
        // difference of three bytes is accepted.
        const bool lone_high_dropped = text.size() + 3 == expected.size() &&
                                       ends_with_lone_high(ref, expected.size()) &&
                                       expected.compare(0, text.size(), text) == 0;
        ASSERT_TRUE(text == expected || lone_high_dropped) << "run " << run;
        if (cut) {
            const std::string message =
                "EFI stub: ERROR: Command line is too long: truncated to " +
                std::to_string(cut_length) + " bytes\r\n";
            ASSERT_TRUE(fake_firmware::console_text() ==
                        std::u16string(message.begin(), message.end()))
                << "run " << run;
        } else {
            ASSERT_TRUE(fake_firmware::console_text().empty()) << "run " << run;
        }

        ASSERT_EQ(parse_boot_options(cmdline), EFI_SUCCESS) << "run " << run;
        // The parser splits text by writing into it, so an unchanged line shows that it worked on
        // a copy.
        ASSERT_EQ(std::string(cmdline), text) << "run " << run;
        // The one block left is cmdline itself, which the next statement frees through
        // guarded_free_pool.
        ASSERT_EQ(guarded_pools.size(), 1u) << "the parse copy is released, run " << run;
        system_table->BootServices->FreePool(cmdline);
    }
}

}
