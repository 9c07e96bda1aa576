// The "video=efifb:" grammar: accepted items write video_request, later
// ones overwriting earlier ones; rejected and empty items change nothing.
#include <gtest/gtest.h>

#include <cstdint>

#include "efi/cmdline/video_option.h"

// Found by argument lookup, so they live beside the record type.
static bool operator==(const video_request_record &a, const video_request_record &b)
{
    return a.kind == b.kind && a.mode_or_width == b.mode_or_width && a.height == b.height &&
           a.format == b.format && a.depth == b.depth;
}

static std::ostream &operator<<(std::ostream &os, const video_request_record &r)
{
    return os << "{" << r.kind << ", " << r.mode_or_width << ", " << r.height << ", " << r.format
              << ", " << unsigned(r.depth) << "}";
}

namespace {

// A record that no item writes, so that untouched fields show.
constexpr video_request_record kPrior = {0, 111, 222, 7, 33};

// Each form writes exactly its fields; a rejected item writes nothing.
TEST(ParseVideoOption, EveryFormAndEveryRejectedItem)
{
    struct Case {
        const char *text;
        video_request_record expected;
    };
    const Case cases[] = {
        {"1024x768", {2, 1024, 768, -1, 0}},
        {"800x600-bgr", {2, 800, 600, 1, 0}},
        {"800x600-rgb", {2, 800, 600, 0, 0}},
        {"800x600-16", {2, 800, 600, -1, 16}},
        {"800x600-256", {2, 800, 600, -1, 0}},
        {"800x600-288", {2, 800, 600, -1, 32}},
        {"0x600", {2, 0, 600, -1, 0}},
        {"4294967297x4294967298", {2, 1, 2, -1, 0}},
        {"mode=", {1, 0, 222, 7, 33}},
        {"mode=7", {1, 7, 222, 7, 33}},
        {"mode=0x1f", {1, 31, 222, 7, 33}},
        {"mode=0X1F", {1, 31, 222, 7, 33}},
        {"mode=010", {1, 8, 222, 7, 33}},
        {"mode=4294967299", {1, 3, 222, 7, 33}},
        {"auto", {3, 111, 222, 7, 33}},
        {"list", {4, 111, 222, 7, 33}},
        {"list,foo", {4, 111, 222, 7, 33}},
        {"auto,mode=2", {1, 2, 222, 7, 33}},
        {",,auto", {3, 111, 222, 7, 33}},
        {"auto,", {3, 111, 222, 7, 33}},
        {"1024x768,auto", {3, 1024, 768, -1, 0}},
        {"800x600-bgr,mode=08,list8", {2, 800, 600, 1, 0}},
        {"foo,x,640x480", {2, 640, 480, -1, 0}},
        // Rejected items leave the record as it was.
        {"", kPrior},
        {",", kPrior},
        {"800x600-", kPrior},
        {"800x600-rgbx", kPrior},
        {"800x600-bgr16", kPrior},
        {"800x600-16x", kPrior},
        {"800x600-x", kPrior},
        {"800x", kPrior},
        {"800x-1", kPrior},
        {"800y600", kPrior},
        {"800x600x", kPrior},
        {"x600", kPrior},
        {" 800x600", kPrior},
        {"autox", kPrior},
        {"Auto", kPrior},
        {"lis", kPrior},
        {"mode=08", kPrior},
        {"mode=-1", kPrior},
        {"mode=0x", kPrior},
        {"mode=1 ", kPrior},
        {"mode", kPrior},
        {"MODE=1", kPrior},
    };
    for (const Case &c : cases) {
        video_request = kPrior;
        parse_video_option(c.text);
        EXPECT_EQ(video_request, c.expected) << "text: \"" << c.text << "\"";
    }
}

}
