// The graphics test kernel: finds the framebuffer table through the system
// table, reports the record, draws a known pattern into the framebuffer
// using only the record's fields, says "done" and waits for the host to
// take the screen and stop QEMU. Entered with r0 other than 0, it reports
// r0 and ends QEMU with status 1 instead.
//
// The pattern: eight vertical bars in the upper half (black, red, green,
// blue, yellow, cyan, magenta, white from the left), the same bars in
// reverse order in the lower half.
#include "kernel_tables.h"
#include "tests/kernel/entry_state.h"
#include "tests/kernel/report.h"
#include "tests/kernel/semihosting.h"
#include "tests/system/firmware_kernel/firmware_tables.h"

namespace {

// Bit 0 red, bit 1 green, bit 2 blue.
constexpr uint8_t kBars[8] = {0, 1, 2, 4, 3, 6, 5, 7};

uint32_t channel(bool on, uint8_t size, uint8_t pos)
{
    if (!on || size == 0)
        return 0;
    const uint32_t full = size >= 32 ? 0xffffffffu : (1u << size) - 1;
    return full << pos;
}

uint32_t pixel_value(const framebuffer_record &r, uint8_t colour)
{
    return channel(colour & 1, r.red_size, r.red_pos) |
           channel(colour & 2, r.green_size, r.green_pos) |
           channel(colour & 4, r.blue_size, r.blue_pos);
}

void store_pixel(uint32_t address, uint32_t bytes, uint32_t value)
{
    auto *p = reinterpret_cast<volatile uint8_t *>(address);
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void draw_pattern(const framebuffer_record &r)
{
    const uint32_t bytes_per_pixel = (r.depth + 7u) >> 3;
    const uint32_t base = r.fb_base_low;
    for (uint32_t y = 0; y < r.height; ++y) {
        const bool lower = 2 * y >= r.height;
        uint32_t line = base + y * r.line_length;
        for (uint32_t bar = 0; bar < 8; ++bar) {
            const uint32_t value = pixel_value(r, kBars[lower ? 7 - bar : bar]);
            const uint32_t from = (bar * r.width) >> 3, to = ((bar + 1) * r.width) >> 3;
            for (uint32_t x = from; x < to; ++x)
                store_pixel(line + x * bytes_per_pixel, bytes_per_pixel, value);
        }
    }
}

void report_record(const framebuffer_record &r)
{
    report_hex("video_type", r.video_type);
    report_hex("width", r.width);
    report_hex("height", r.height);
    report_hex("depth", r.depth);
    report_hex("line_length", r.line_length);
    report_hex("fb_base_low", r.fb_base_low);
    report_hex("fb_base_high", r.fb_base_high);
    report_hex("fb_size", r.fb_size);
    report_hex("flags", r.flags);
    report_hex("red", uint32_t(r.red_size) << 8 | r.red_pos);
    report_hex("green", uint32_t(r.green_size) << 8 | r.green_pos);
    report_hex("blue", uint32_t(r.blue_size) << 8 | r.blue_pos);
    report_hex("reserved", uint32_t(r.reserved_size) << 8 | r.reserved_pos);
}

}  // namespace

void kernel_main(const entry_state *state)
{
    semihost_write0("orvex-fb-kernel: entered\n");
    report_hex("r0", state->r0);
    if (state->r0 != 0)
        semihost_exit(1);
    boot_tables tables;
    if (!read_boot_tables(state->r2, &tables) || tables.system_table == 0) {
        report_text("framebuffer_table", "no system table");
    } else {
        const uint32_t table = find_configuration_table(tables, ORVEX_EFI_FRAMEBUFFER_TABLE_GUID);
        if (table == 0) {
            report_text("framebuffer_table", "none");
        } else {
            report_hex("framebuffer_table", table);
            const auto &record = *reinterpret_cast<const framebuffer_record *>(table);
            report_record(record);
            if (record.fb_base_high == 0 && record.depth != 0)
                draw_pattern(record);
        }
    }
    semihost_write0("orvex-fb-kernel: done\n");
    for (;;) {
    }
}
