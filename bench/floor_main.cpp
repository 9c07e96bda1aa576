// The floor harness: the decoder of the boot image (the same objects, the
// same heap and front-end helpers) decodes the same payload in one
// single-call run into RAM at the boot image's kernel destination. It
// reports counter stamps around an empty span (the cost of the stamps
// themselves), around the CRC table fill and around the decode proper
// (xz_dec_init, xz_dec_run, xz_dec_end), and the heap the decoder's state
// took. The host does the arithmetic.
#include <stdint.h>

#include "boot/heap.h"
#include "report.h"
#include "semihosting.h"

extern "C" {
#include "xz.h"
void xz_crc32_init();
}

struct stamp {
    uint32_t cycles;
    uint32_t unused;
    uint64_t virtual_count;
};

extern "C" void take_stamp(stamp *out);
extern "C" const uint8_t floor_payload_start[];
extern "C" const uint8_t floor_payload_end[];

namespace {

constexpr uintptr_t kOutput = 0x40008000;   // the boot image's destination under QEMU
constexpr uint32_t kHeapSize = 0x10000;

alignas(8) uint8_t heap[kHeapSize];

void report_span(const char *name_start, const char *name_end, const stamp &a, const stamp &b)
{
    report_hex(name_start, a.cycles);
    report_hex(name_end, b.cycles);
}

void report_virtual(const char *name, const stamp &s)
{
    report_hex64(name, s.virtual_count);
}

}  // namespace

extern "C" [[noreturn]] void floor_main()
{
    boot_heap_start = reinterpret_cast<uintptr_t>(heap);
    boot_heap_end = boot_heap_start + kHeapSize;

    xz_buf buffer{};
    buffer.in = floor_payload_start;
    buffer.in_size = static_cast<size_t>(floor_payload_end - floor_payload_start);
    buffer.out = reinterpret_cast<uint8_t *>(kOutput);
    buffer.out_size = 0xFFFFFFFFu;

    stamp empty_start, empty_end, crc_start, crc_end, decode_start, decode_end;
    take_stamp(&empty_start);
    take_stamp(&empty_end);

    take_stamp(&crc_start);
    xz_crc32_init();
    take_stamp(&crc_end);

    take_stamp(&decode_start);
    xz_dec *decoder = xz_dec_init(XZ_SINGLE, 0);
    const uintptr_t heap_used = boot_heap_next - boot_heap_start;
    const xz_ret code = decoder != nullptr ? xz_dec_run(decoder, &buffer) : XZ_MEM_ERROR;
    xz_dec_end(decoder);
    take_stamp(&decode_end);

    report_span("empty_start", "empty_end", empty_start, empty_end);
    report_span("crc_start", "crc_end", crc_start, crc_end);
    report_span("decode_start", "decode_end", decode_start, decode_end);
    report_virtual("decode_virtual_start", decode_start);
    report_virtual("decode_virtual_end", decode_end);
    report_hex("heap_bytes", heap_used);
    report_hex("output_bytes", buffer.out_pos);
    report_hex("xz_ret", code);
    semihost_exit(code == XZ_STREAM_END ? 0 : 1);
}
