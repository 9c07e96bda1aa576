// The graphics request from the "video=efifb:" option.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum video_request_kind : uint32_t {
    kVideoNoRequest = 0,
    kVideoModeNumber = 1,
    kVideoResolution = 2,
    kVideoAuto = 3,
    kVideoList = 4,
};

// What the graphics setup is asked for; only the fields of the kind count.
struct video_request_record {
    uint32_t kind;           // video_request_kind
    uint32_t mode_or_width;  // mode number, or width in pixels
    uint32_t height;         // height in pixels
    int32_t format;          // -1 any, 0 RGB, 1 BGR (reserved 8 bits each)
    uint8_t depth;           // bits per pixel, 0 any
};
static_assert(sizeof(video_request_record) == 20, "video_request is a 20-byte record");
static_assert(offsetof(video_request_record, depth) == 16, "depth follows format");

extern video_request_record video_request;

// Reads the comma-separated items after "efifb:" into video_request; each
// accepted item overwrites what earlier ones wrote, others are skipped.
void parse_video_option(const char *text);
