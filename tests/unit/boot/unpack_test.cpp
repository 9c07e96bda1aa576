// The decompress driver records its arguments, decodes the payload between
// payload_start and payload_end (stream and size word) into the destination
// with the heap it was given, prints its progress text and returns 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "boot/heap.h"
#include "boot/unpack.h"
#include "tests/unit/boot/guarded_output.h"
#include "tests/unit/boot/recording_putc.h"

// The payload, placed as the link places it in the image.
asm(".section .rodata\n"
    ".global payload_start\n"
    "payload_start:\n"
    ".incbin \"" FIXTURE_DIR "/xz_payload.bin\"\n"
    ".global payload_end\n"
    "payload_end:\n"
    ".previous\n");

namespace {

alignas(8) uint8_t heap[0x10000];

TEST(UnpackTest, DecodesThePayloadIntoTheDestination)
{
    std::ifstream in(FIXTURE_DIR "/xz_original.bin", std::ios::binary);
    const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    ASSERT_FALSE(original.empty());
    GuardedOutput output(original.size());
    const uintptr_t destination = reinterpret_cast<uintptr_t>(output.data());
    const uintptr_t heap_start = reinterpret_cast<uintptr_t>(heap);

    EXPECT_EQ(unpack_kernel_image(destination, heap_start, heap_start + sizeof heap, 0xffffffff),
              0);
    EXPECT_TRUE(output.contents() == original);
    EXPECT_EQ(boot_output, "Uncompressing Orvex... done, booting the kernel.\n");
    EXPECT_EQ(kernel_output_start, destination);
    EXPECT_EQ(boot_machine_number, 0xffffffffu);
    EXPECT_EQ(boot_heap_start, heap_start);
    EXPECT_EQ(boot_heap_end, heap_start + sizeof heap);
    EXPECT_EQ(boot_heap_live, 0);
    EXPECT_EQ(boot_heap_next, heap_start) << "the decoder's blocks came from the given heap";
}

}
