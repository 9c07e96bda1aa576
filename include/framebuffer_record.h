// The framebuffer description that the EFI stub publishes for the kernel as
// a configuration table: 64 bytes, little-endian, byte-packed. Bytes without
// a field are 0. The 32-bit fields at 0x36 and 0x3a lie on 2-byte
// boundaries: as members of a packed struct they are accessed byte by byte
// wherever the build forbids unaligned accesses, as the image's does.
#pragma once

#include <stdint.h>

#include "uefi/types.h"

constexpr EFI_GUID ORVEX_EFI_FRAMEBUFFER_TABLE_GUID = {
    0xe03fc20a, 0x85dc, 0x406e, {0xb9, 0x0e, 0x4a, 0xb5, 0x02, 0x37, 0x1d, 0x95}};

constexpr uint8_t kFramebufferVideoType = 0x70;
constexpr uint32_t kFramebufferFlagValid = 1;      // always set by the fill
constexpr uint32_t kFramebufferFlagBaseHigh = 2;   // fb_base_high is not 0

struct __attribute__((packed)) framebuffer_record {
    uint8_t unused_00[15];
    uint8_t video_type;
    uint8_t unused_10[2];
    uint16_t width;
    uint16_t height;
    uint16_t depth;          // bits per pixel
    uint32_t fb_base_low;
    uint32_t fb_size;        // line_length x height
    uint8_t unused_20[4];
    uint16_t line_length;    // bytes per scan line
    uint8_t red_size;
    uint8_t red_pos;
    uint8_t green_size;
    uint8_t green_pos;
    uint8_t blue_size;
    uint8_t blue_pos;
    uint8_t reserved_size;
    uint8_t reserved_pos;
    uint8_t unused_2e[4];
    uint16_t one;            // always 1
    uint8_t unused_34[2];
    uint32_t flags;
    uint32_t fb_base_high;
    uint8_t unused_3e[2];
};

static_assert(sizeof(framebuffer_record) == 64);
static_assert(alignof(framebuffer_record) == 1);
static_assert(__builtin_offsetof(framebuffer_record, video_type) == 0x0f);
static_assert(__builtin_offsetof(framebuffer_record, width) == 0x12);
static_assert(__builtin_offsetof(framebuffer_record, height) == 0x14);
static_assert(__builtin_offsetof(framebuffer_record, depth) == 0x16);
static_assert(__builtin_offsetof(framebuffer_record, fb_base_low) == 0x18);
static_assert(__builtin_offsetof(framebuffer_record, fb_size) == 0x1c);
static_assert(__builtin_offsetof(framebuffer_record, line_length) == 0x24);
static_assert(__builtin_offsetof(framebuffer_record, red_size) == 0x26);
static_assert(__builtin_offsetof(framebuffer_record, red_pos) == 0x27);
static_assert(__builtin_offsetof(framebuffer_record, green_size) == 0x28);
static_assert(__builtin_offsetof(framebuffer_record, green_pos) == 0x29);
static_assert(__builtin_offsetof(framebuffer_record, blue_size) == 0x2a);
static_assert(__builtin_offsetof(framebuffer_record, blue_pos) == 0x2b);
static_assert(__builtin_offsetof(framebuffer_record, reserved_size) == 0x2c);
static_assert(__builtin_offsetof(framebuffer_record, reserved_pos) == 0x2d);
static_assert(__builtin_offsetof(framebuffer_record, one) == 0x32);
static_assert(__builtin_offsetof(framebuffer_record, flags) == 0x36);
static_assert(__builtin_offsetof(framebuffer_record, fb_base_high) == 0x3a);
