// The decompress driver: records its arguments, decodes the payload into the
// kernel destination and returns; every failure halts inside.
#include "unpack.h"

#include "halt.h"
#include "heap.h"
#include "xz_front_end.h"

// Bounds of the payload, set by the link: the XZ stream from
// payload_start, the payload size word ending at payload_end.
extern "C" const uint8_t payload_start[];
extern "C" const uint8_t payload_end[];

namespace {

// The payload size word: the payload's last four bytes, little-endian and
// unaligned.
uint32_t payload_size_word()
{
    const uint8_t *word = payload_end - 4;
    return word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
}

}

extern "C" {

uintptr_t kernel_output_start;
uint32_t boot_machine_number;

int unpack_kernel_image(uintptr_t output, uintptr_t heap_start, uintptr_t heap_end,
                        uint32_t machine_number)
{
    kernel_output_start = output;
    boot_heap_start = heap_start;
    boot_heap_end = heap_end;
    boot_machine_number = machine_number;

    boot_puts("Uncompressing Orvex...");
    // The start-up code keeps itself clear of as many bytes as the size word
    // states: the decoder may write no more.
    const int result =
        xz_decode_buffer(payload_start, static_cast<uint32_t>(payload_end - payload_start),
                         reinterpret_cast<uint8_t *>(output), payload_size_word(),
                         halt_with_message);
    if (result != 0)
        halt_with_message("decompressor returned an error");
    boot_puts(" done, booting the kernel.\n");
    return 0;
}

}
