// Where the EFI stub's snprintf is meant to agree with the C library's, it
// does: seeded random directives over d i u o x X c s with
// random flags, widths, precisions, lengths, values and buffer sizes.
//
// Known differences, excluded here and covered by the tables of
// format_test.cpp:
// - %p (eight digits, precision and '#' rules of its own): not generated;
// - %#x and %#X of 0 give 0x0 (C: 0): skipped;
// - the '0' flag on %c and %s pads with spaces (C: undefined): skipped;
// - 'l' with c and s means UTF-16 (C: wchar_t): not generated;
// - width or precision overflow: not generated (at most 40);
// - flag combinations that C leaves undefined ('#' with d, i, u, c, s):
//   skipped; lengths other than none with c and s (C: undefined, here
//   ignored except 'l'): not generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "efi/console/format.h"
#include "tests/unit/efi_console/c_library_format.h"

namespace {

constexpr int kDirectives = 6000;
constexpr uint32_t kSeed = 0x0e5eed01;

struct Generated {
    std::string format;
    char conversion;
    std::string flags;
    int stars;       // '*' arguments before the value: 0, 1 or 2
    int star_args[2];
    std::string length;
    long long integer; // d i u o x X c
    const char *text;  // s
};

const char *const kTexts[] = {"", "a", "hello", "0123456789abcdef", "with space", "%d not parsed"};

uint64_t random_bits(std::mt19937 &rng)
{
    const int bits = static_cast<int>(rng() % 65);
    const uint64_t value = (static_cast<uint64_t>(rng()) << 32) | rng();
    if (rng() % 16 == 0) {
        const uint64_t extremes[] = {0, 1, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull,
                                     0x0000FFFF0000FFFFull, 0xFFFF0000FFFF0000ull, 9999, 10000};
        return extremes[rng() % 8];
    }
    return bits == 64 ? value : value & ((1ull << bits) - 1);
}

Generated generate(std::mt19937 &rng)
{
    static const char kConversions[] = "diuoxXcs";
    static const char *const kLengths[] = {"", "hh", "h", "l", "ll"};
    Generated g{};
    g.conversion = kConversions[rng() % 8];
    const int flag_count = static_cast<int>(rng() % 4);
    for (int i = 0; i < flag_count; ++i)
        g.flags += "-+ #0"[rng() % 5];

    std::string width;
    switch (rng() % 3) {
    case 1:
        width = std::to_string(1 + rng() % 40);
        break;
    case 2:
        width = "*";
        g.star_args[g.stars++] = static_cast<int>(rng() % 81) - 40;
        break;
    }
    std::string precision;
    switch (rng() % 4) {
    case 1:
        precision = ".";
        break;
    case 2:
        precision = "." + std::to_string(rng() % 41);
        break;
    case 3:
        precision = ".*";
        g.star_args[g.stars++] = static_cast<int>(rng() % 46) - 5;
        break;
    }

    if (g.conversion != 'c' && g.conversion != 's')
        g.length = kLengths[rng() % 5];
    g.integer = static_cast<long long>(random_bits(rng));
    if (g.conversion == 'c')
        g.integer = static_cast<long long>(rng() % 256);
    g.text = kTexts[rng() % (sizeof kTexts / sizeof kTexts[0])];
    g.format = "<%" + g.flags + width + precision + g.length + g.conversion + ">";
    return g;
}

// The value as the argument type that the length selects.
template <typename Fn>
int with_arguments(const Generated &g, Fn call)
{
    const auto by_value = [&](auto value) {
        switch (g.stars) {
        case 0:
            return call(value);
        case 1:
            return call(g.star_args[0], value);
        default:
            return call(g.star_args[0], g.star_args[1], value);
        }
    };
    if (g.conversion == 's')
        return by_value(g.text);
    if (g.length == "ll")
        return by_value(g.integer);
    return by_value(static_cast<int>(g.integer));
}

bool is_known_difference(const Generated &g)
{
    const bool alternate = g.flags.find('#') != std::string::npos;
    const bool zero = g.flags.find('0') != std::string::npos;
    const std::string undefined_with_alternate = "diucs";
    if (alternate && undefined_with_alternate.find(g.conversion) != std::string::npos)
        return true;
    if (zero && (g.conversion == 'c' || g.conversion == 's'))
        return true;
    if (alternate && (g.conversion == 'x' || g.conversion == 'X')) {
        uint64_t value = static_cast<uint64_t>(g.integer);
        if (g.length == "hh")
            value &= 0xFF;
        else if (g.length == "h")
            value &= 0xFFFF;
        else if (g.length != "ll")
            value &= 0xFFFFFFFF;
        return value == 0;
    }
    return false;
}

TEST(FormatDifferential, AgreesWithTheCLibrary)
{
    std::mt19937 rng(kSeed);
    for (int i = 0; i < kDirectives; ++i) {
        const Generated g = generate(rng);
        if (is_known_difference(g))
            continue;
        char expected[128];
        const int expected_result = with_arguments(g, [&](auto... args) {
            return c_library_snprintf(expected, sizeof expected, g.format.c_str(), args...);
        });
        ASSERT_LT(expected_result, static_cast<int>(sizeof expected)) << g.format;
        // A buffer of random size, cut or not, must hold the same bytes.
        const uint32_t size = rng() % (static_cast<uint32_t>(expected_result) + 3);
        char cut_expected[128];
        with_arguments(g, [&](auto... args) {
            return c_library_snprintf(cut_expected, size, g.format.c_str(), args...);
        });

        char full[128];
        char cut[128];
        std::memset(cut, 0x7E, sizeof cut);
        const int result = with_arguments(
            g, [&](auto... args) { return snprintf(full, sizeof full, g.format.c_str(), args...); });
        const int cut_result = with_arguments(
            g, [&](auto... args) { return snprintf(cut, size, g.format.c_str(), args...); });

        const std::string context = g.format + " with value " + std::to_string(g.integer) +
                                    ", star arguments " + std::to_string(g.star_args[0]) + " " +
                                    std::to_string(g.star_args[1]);
        ASSERT_EQ(result, expected_result) << context;
        ASSERT_EQ(std::string(full, result), std::string(expected, expected_result)) << context;
        ASSERT_EQ(cut_result, expected_result) << context << ", size " << size;
        const uint32_t written = std::min(size, static_cast<uint32_t>(expected_result) + 1);
        ASSERT_EQ(std::string(cut, written), std::string(cut_expected, written))
            << context << ", size " << size;
        ASSERT_EQ(cut[written], 0x7E) << context << ", size " << size;
    }
}

} // namespace
