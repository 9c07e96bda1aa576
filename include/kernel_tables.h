// What the kernel finds in the UEFI configuration tables that the EFI stub
// installs for it: the GUIDs and the records' layouts (little-endian,
// pinned below), and the GUID of the media device path under which the
// initial RAM disk is offered. The EFI stub, the unit tests and the test
// kernels all take them from here.
#pragma once

#include <stdint.h>

#include "uefi/types.h"

// The EFI stub hands the firmware the framebuffer and CPU-state GUIDs from
// copies in the image's data section (framebuffer_table_guid,
// cpu_state_table_guid), made from these values.
constexpr EFI_GUID ORVEX_EFI_FRAMEBUFFER_TABLE_GUID = {
    0xe03fc20a, 0x85dc, 0x406e, {0xb9, 0x0e, 0x4a, 0xb5, 0x02, 0x37, 0x1d, 0x95}};
constexpr EFI_GUID ORVEX_EFI_CPU_STATE_TABLE_GUID = {
    0xef79e4aa, 0x3c3d, 0x4989, {0xb9, 0x02, 0x07, 0xa9, 0x43, 0xe5, 0x50, 0xd2}};
constexpr EFI_GUID ORVEX_EFI_RNG_SEED_TABLE_GUID = {
    0x1ce1e5bc, 0x7ceb, 0x42f2, {0x81, 0xe5, 0x8a, 0xad, 0xf1, 0x80, 0xf5, 0x7b}};
constexpr EFI_GUID ORVEX_EFI_TPM_LOG_TABLE_GUID = {
    0xb7799cb0, 0xeca2, 0x4943, {0x96, 0x67, 0x1f, 0xae, 0x07, 0xb7, 0x47, 0xfa}};
constexpr EFI_GUID ORVEX_EFI_MEM_RESERVE_LIST_GUID = {
    0x888eb0c6, 0x8ede, 0x4ff5, {0xa8, 0xf0, 0x9a, 0xee, 0x5c, 0xb9, 0x77, 0xc2}};
// The vendor node of the initial RAM disk's media device path.
constexpr EFI_GUID ORVEX_EFI_INITRD_MEDIA_GUID = {
    0x5568e427, 0x68fc, 0x4f3d, {0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68}};

// The framebuffer description: 64 bytes of runtime-services data, byte-
// packed. Bytes without a field are 0. The 32-bit fields at 0x36 and 0x3a
// lie on 2-byte boundaries: as members of a packed struct they are accessed
// byte by byte wherever the build forbids unaligned accesses, as the
// image's does.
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

// The CPU state at the EFI stub's entry and at its exit from boot services:
// 16 bytes of loader data. The exit half is written only at the exit.
struct cpu_state_record {
    uint32_t cpsr_at_entry;
    uint32_t sctlr_at_entry; // HSCTLR when entered in HYP mode
    uint32_t cpsr_at_exit;
    uint32_t sctlr_at_exit;  // HSCTLR when left in HYP mode
};

static_assert(sizeof(cpu_state_record) == 16);
static_assert(__builtin_offsetof(cpu_state_record, sctlr_at_entry) == 4);
static_assert(__builtin_offsetof(cpu_state_record, cpsr_at_exit) == 8);
static_assert(__builtin_offsetof(cpu_state_record, sctlr_at_exit) == 12);

// The random seed: size seed bytes follow the size word, in one block of
// 4 + size bytes of ACPI-reclaim memory. An earlier boot stage may have
// installed one in the same layout. The EFI stub's record holds
// kRngSeedFreshBytes fresh bytes and at most kRngSeedMaxKept bytes taken
// over from an earlier record.
struct rng_seed_record {
    uint32_t size;
    uint8_t seed[];
};

static_assert(sizeof(rng_seed_record) == 4 && __builtin_offsetof(rng_seed_record, seed) == 4);

constexpr uint32_t kRngSeedFreshBytes = 32;
constexpr uint32_t kRngSeedMaxKept = 512;

// The copy of the firmware's TPM event log: one block of ACPI-reclaim
// memory of sizeof(tpm_event_log_table) + size bytes; the log starts right
// after version, and the block ends in three zero bytes.
struct tpm_event_log_table {
    uint32_t size;              // bytes of log
    uint32_t final_events_size; // bytes of the final-events table's events at copy time
    uint8_t version;            // 1: TCG 1.2 format, 2: crypto-agile format
    uint8_t log[];
};

static_assert(sizeof(tpm_event_log_table) == 12);
static_assert(__builtin_offsetof(tpm_event_log_table, final_events_size) == 4);
static_assert(__builtin_offsetof(tpm_event_log_table, version) == 8);
static_assert(__builtin_offsetof(tpm_event_log_table, log) == 9);

// The memory-reservation list: the EFI stub installs an empty one, all
// three fields 0, in 16 bytes of loader data.
struct mem_reserve_list_header {
    int32_t size;
    int32_t count;
    uint64_t next;
};

static_assert(sizeof(mem_reserve_list_header) == 16);
static_assert(__builtin_offsetof(mem_reserve_list_header, count) == 4);
static_assert(__builtin_offsetof(mem_reserve_list_header, next) == 8);
