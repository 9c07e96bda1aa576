// Single-call front end of the XZ decoder.
#pragma once

#include <stdint.h>

extern "C" {

using xz_error_callback = void (*)(const char *message);

extern uint32_t xz_crc32_table[256];

// Fills xz_crc32_table with the reflected CRC-32 table of 0xEDB88320.
void xz_crc32_init();

// Decodes the whole stream at input into output, writing at most
// output_size bytes. Returns 0 at the stream's end; otherwise (a stream that
// decodes to more than output_size bytes included) reports through error and
// returns -1.
int xz_decode_buffer(const uint8_t *input, uint32_t input_length, uint8_t *output,
                     uint32_t output_size, xz_error_callback error);

}
