// Runs before the GOT fix-up: no GOT use (see include/no_got.h).
//
// The "video=efifb:" grammar, item by item: "mode=N" (N in base 0),
// "WxH" with an optional "-rgb", "-bgr" or "-DEPTH", "auto" and "list".
#include "efi/cmdline/video_option.h"

#include <string.h>

#include "lib/char_class.h"
#include "lib/parse_u64.h"
#include "lib/starts_with.h"

__attribute__((section(".data.video_request"))) video_request_record video_request = {};

namespace {

bool ends_item(char c)
{
    return c == '\0' || c == ',';
}

bool is_decimal_digit(char c)
{
    return char_has_class(c, kCharDigit);
}

// Each parser returns the item's end (its ',' or NUL) when it accepts the
// item and has written video_request, null when it rejects it.
const char *parse_mode_number(const char *item)
{
    if (!starts_with(item, "mode="))
        return nullptr;
    const char *end;
    const uint64_t mode = parse_u64(item + 5, &end, 0);
    if (!ends_item(*end))
        return nullptr;
    video_request.kind = kVideoModeNumber;
    video_request.mode_or_width = static_cast<uint32_t>(mode);
    return end;
}

const char *parse_resolution(const char *item)
{
    if (!is_decimal_digit(item[0]))
        return nullptr;
    const char *p;
    const uint64_t width = parse_u64(item, &p, 10);
    if (p[0] != 'x' || !is_decimal_digit(p[1]))
        return nullptr;
    const uint64_t height = parse_u64(p + 1, &p, 10);

    int32_t format = -1;
    uint64_t depth = 0;
    if (*p == '-') {
        ++p;
        if (starts_with(p, "rgb")) {
            format = 0;
            p += 3;
        } else if (starts_with(p, "bgr")) {
            format = 1;
            p += 3;
        } else if (is_decimal_digit(*p)) {
            depth = parse_u64(p, &p, 10);
        } else {
            return nullptr;
        }
    }
    if (!ends_item(*p))
        return nullptr;
    video_request.kind = kVideoResolution;
    video_request.mode_or_width = static_cast<uint32_t>(width);
    video_request.height = static_cast<uint32_t>(height);
    video_request.format = format;
    video_request.depth = static_cast<uint8_t>(depth);
    return p;
}

const char *parse_keyword(const char *item, const char *keyword, uint32_t kind)
{
    const size_t length = strlen(keyword);
    if (!starts_with(item, keyword) || !ends_item(item[length]))
        return nullptr;
    video_request.kind = kind;
    return item + length;
}

}

void parse_video_option(const char *text)
{
    const char *p = text;
    while (*p != '\0') {
        const char *end = parse_mode_number(p);
        if (end == nullptr)
            end = parse_resolution(p);
        if (end == nullptr)
            end = parse_keyword(p, "auto", kVideoAuto);
        if (end == nullptr)
            end = parse_keyword(p, "list", kVideoList);
        if (end == nullptr) {
            end = strchr(p, ',');
            if (end == nullptr)
                return;
        }
        if (*end == '\0')
            return;
        p = end + 1;
    }
}
