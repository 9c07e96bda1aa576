// The decompress driver: records its arguments, decodes the payload into the
// kernel destination and returns; every failure halts inside.
#include "unpack.h"

#include "halt.h"
#include "heap.h"
#include "payload.h"
#include "xz_front_end.h"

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
