// Front end of XZ Embedded: one single-call decode of the payload straight
// into the kernel destination, which doubles as the decoder's dictionary.
#include "xz_front_end.h"

#include <stddef.h>

extern "C" {
#include "xz.h"
}

extern "C" {

uint32_t xz_crc32_table[256];

void xz_crc32_init()
{
    constexpr uint32_t kPolynomial = 0xEDB88320u;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r >> 1) ^ ((r & 1u) != 0 ? kPolynomial : 0u);
        xz_crc32_table[i] = r;
    }
}

// The decoder's integrity check, over the table that xz_crc32_init filled.
uint32_t xz_crc32(const uint8_t *buf, size_t size, uint32_t crc)
{
    crc = ~crc;
    while (size-- != 0)
        crc = xz_crc32_table[*buf++ ^ (crc & 0xFFu)] ^ (crc >> 8);
    return ~crc;
}

}

namespace {

const char *message_for(xz_ret code)
{
    switch (code) {
    case XZ_MEM_ERROR:
        return "XZ decompressor ran out of memory";
    case XZ_FORMAT_ERROR:
        return "Input is not in the XZ format (wrong magic bytes)";
    case XZ_OPTIONS_ERROR:
        return "Input was encoded with settings that are not supported by this XZ decoder";
    case XZ_DATA_ERROR:
    case XZ_BUF_ERROR:
        return "XZ-compressed data is corrupt";
    default:
        return "Bug in the XZ decompressor";
    }
}

}

extern "C" int xz_decode_buffer(const uint8_t *input, uint32_t input_length, uint8_t *output,
                                uint32_t output_size, xz_error_callback error)
{
    xz_crc32_init();

    xz_dec *decoder = xz_dec_init(XZ_SINGLE, 0);
    if (decoder == nullptr) {
        error("XZ decompressor ran out of memory");
        return -1;
    }

    xz_buf buffer{};
    buffer.in = input;
    buffer.in_pos = 0;
    buffer.in_size = input_length;
    buffer.out = output;
    buffer.out_pos = 0;
    // A full output buffer stops the single-call decoder short of the
    // stream's end with input left: XZ_BUF_ERROR.
    buffer.out_size = output_size;

    const xz_ret code = xz_dec_run(decoder, &buffer);
    xz_dec_end(decoder);

    if (code == XZ_STREAM_END)
        return 0;
    error(message_for(code));
    return -1;
}
