// The XZ front end on real streams made by the host xz: a good stream decodes
// in place and returns 0 whatever follows it; each failure reports exactly one
// message, after the decoder's blocks went back to the heap, and returns -1;
// the decoder never writes past the output size it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boot/heap.h"
#include "boot/xz_front_end.h"
#include "tests/unit/boot/guarded_output.h"

extern "C" {
#include "xz.h"
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHeapSize = 0x10000;
alignas(8) uint8_t heap[kHeapSize];

Bytes fixture(const char *name)
{
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes size_word(uint32_t size)
{
    return {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
            static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the error callback saw: each message, and the heap at that moment.
struct Report {
    std::string message;
    int32_t live;
    uintptr_t next;
};
std::vector<Report> reports;

void record_error(const char *message)
{
    reports.push_back({message, boot_heap_live, boot_heap_next});
}

class XzFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reports.clear();
        reset_heap(kHeapSize);
    }

    static void reset_heap(uint32_t size)
    {
        boot_heap_start = reinterpret_cast<uintptr_t>(heap);
        boot_heap_end = size == 0 ? 0 : boot_heap_start + size;
        boot_heap_next = 0;
        boot_heap_live = 0;
    }

    // Decodes into output, which ends where an inaccessible page begins.
    static int decode(const Bytes &input, GuardedOutput &output, size_t output_size)
    {
        return xz_decode_buffer(input.data(), static_cast<uint32_t>(input.size()),
                                output.data(), static_cast<uint32_t>(output_size),
                                record_error);
    }

    // The decoder's blocks are all back and the heap is rewound.
    static void expect_heap_released(int32_t live, uintptr_t next, const std::string &what)
    {
        EXPECT_EQ(live, 0) << what;
        EXPECT_EQ(next, boot_heap_start) << what;
    }

    // Offset of the block's CRC32 field: the four bytes before the index,
    // whose size the stream footer gives.
    static size_t block_check_offset(const Bytes &stream)
    {
        const size_t footer = stream.size() - 12;
        const uint32_t backward = stream[footer + 4] | stream[footer + 5] << 8 |
                                  stream[footer + 6] << 16 |
                                  static_cast<uint32_t>(stream[footer + 7]) << 24;
        return footer - (backward + 1) * 4 - 4;
    }

    const Bytes original = fixture("xz_original.bin");
    const Bytes stream = fixture("xz_image_options.xz");
};

// A good stream decodes to the original bytes straight into the output buffer
// and returns 0 without a report; the bytes behind the stream are not read.
TEST_F(XzFrontEndTest, GoodStreamDecodesInPlaceWhateverFollows)
{
    struct Case {
        const char *name;
        Bytes tail;
    };
    const Case cases[] = {
        {"the payload size word", size_word(static_cast<uint32_t>(original.size()))},
        {"nothing", {}},
        {"a wrong size word", size_word(1)},
        {"garbage", Bytes(100, 0xff)},
        {"the start of another stream", Bytes(stream.begin(), stream.begin() + 24)},
    };
    for (const Case &c : cases) {
        reset_heap(kHeapSize);
        reports.clear();
        GuardedOutput output(original.size());
        EXPECT_EQ(decode(stream + c.tail, output, original.size()), 0) << c.name;
        EXPECT_TRUE(output.contents() == original) << c.name;
        EXPECT_TRUE(reports.empty()) << c.name << ": " << reports.front().message;
        expect_heap_released(boot_heap_live, boot_heap_next, c.name);
    }
}

// Each fault gives its one message through the callback, with the heap
// already released, and -1.
TEST_F(XzFrontEndTest, FailuresReportExactlyOneMessage)
{
    const char *const kNotXz = "Input is not in the XZ format (wrong magic bytes)";
    const char *const kCorrupt = "XZ-compressed data is corrupt";
    const char *const kUnsupported =
        "Input was encoded with settings that are not supported by this XZ decoder";
    const Bytes size = size_word(static_cast<uint32_t>(original.size()));

    Bytes bad_magic = stream;
    bad_magic[5] ^= 0x01;
    Bytes bad_check = stream;
    bad_check[block_check_offset(stream)] ^= 0x40;

    struct Case {
        const char *name;
        Bytes input;
        const char *message;
    };
    const Case cases[] = {
        {"wrong magic", bad_magic + size, kNotXz},
        {"not a stream at all", original, kNotXz},
        {"cut inside the stream header", Bytes(stream.begin(), stream.begin() + 8), kCorrupt},
        {"cut inside the compressed data",
         Bytes(stream.begin(), stream.begin() + stream.size() / 2), kCorrupt},
        {"cut before the last footer byte", Bytes(stream.begin(), stream.end() - 1), kCorrupt},
        {"damaged block CRC32", bad_check + size, kCorrupt},
        {"CRC64 check", fixture("xz_crc64.xz") + size, kUnsupported},
        {"x86 branch filter", fixture("xz_x86_filter.xz") + size, kUnsupported},
    };
    for (const Case &c : cases) {
        reset_heap(kHeapSize);
        reports.clear();
        GuardedOutput output(original.size());
        EXPECT_EQ(decode(c.input, output, original.size()), -1) << c.name;
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].message, c.message) << c.name;
        expect_heap_released(reports[0].live, reports[0].next, c.name);
    }
}

// The decoder's state is the three blocks of xz_dec_init; a heap that holds
// them decodes, one a byte smaller reports that the decoder ran out of memory.
TEST_F(XzFrontEndTest, HeapMustHoldTheDecoderState)
{
    reset_heap(0);
    xz_dec *decoder = xz_dec_init(XZ_SINGLE, 0);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(boot_heap_live, 3);
    const uint32_t state_bytes = static_cast<uint32_t>(boot_heap_next - boot_heap_start);
    xz_dec_end(decoder);
    std::printf("decoder state: %u heap bytes in three blocks\n", state_bytes);
    ASSERT_LT(state_bytes, kHeapSize) << "the image's heap is too small for the decoder";

    // The last byte of the heap is never handed out, hence the one byte more.
    // When the last block is refused the first two go back and the heap
    // rewinds; when the first is refused there is nothing to give back and
    // the heap stays exhausted, as after any refusal.
    struct Case {
        uint32_t heap_size;
        int result;
        bool rewound;
    };
    const Case cases[] = {{state_bytes + 1, 0, true}, {state_bytes, -1, true}, {1, -1, false}};
    for (const Case &c : cases) {
        reset_heap(c.heap_size);
        reports.clear();
        GuardedOutput output(original.size());
        EXPECT_EQ(decode(stream, output, original.size()), c.result) << "heap of " << c.heap_size;
        if (c.result == 0) {
            EXPECT_TRUE(reports.empty()) << "heap of " << c.heap_size;
            EXPECT_TRUE(output.contents() == original) << "heap of " << c.heap_size;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << "heap of " << c.heap_size;
        EXPECT_EQ(reports[0].message, "XZ decompressor ran out of memory");
        EXPECT_EQ(reports[0].live, 0) << "heap of " << c.heap_size;
        EXPECT_EQ(reports[0].next == boot_heap_start, c.rewound) << "heap of " << c.heap_size;
    }
}

// The CRC table is filled on every call, so a stream decodes whatever the
// table held before.
TEST_F(XzFrontEndTest, RebuildsTheCrcTableOnEveryCall)
{
    for (uint32_t &entry : xz_crc32_table)
        entry = 0xdeadbeef;
    GuardedOutput output(original.size());
    EXPECT_EQ(decode(stream, output, original.size()), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(xz_crc32_table[128], 0xEDB88320u);
}

// An output size below the decoded size stops the decoder when the output is
// full, with nothing written past it (the guard page faults on a write
// beyond), and reports the data as corrupt; a larger one decodes in full.
TEST_F(XzFrontEndTest, OutputSizeBoundsTheDecoder)
{
    struct Case {
        const char *name;
        size_t output_size;
        int result;
    };
    const Case cases[] = {
        {"one byte short", original.size() - 1, -1},
        {"half the decoded size", original.size() / 2, -1},
        {"8 KiB", 8 << 10, -1},
        {"no room at all", 0, -1},
        {"exactly the decoded size", original.size(), 0},
        {"64 KiB more than the decoded size", original.size() + (64 << 10), 0},
    };
    for (const Case &c : cases) {
        reset_heap(kHeapSize);
        reports.clear();
        GuardedOutput output(c.output_size);
        EXPECT_EQ(decode(stream, output, c.output_size), c.result) << c.name;
        if (c.result == 0) {
            const std::vector<uint8_t> written = output.contents();
            EXPECT_TRUE(std::equal(original.begin(), original.end(), written.begin())) << c.name;
            EXPECT_TRUE(reports.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].message, "XZ-compressed data is corrupt") << c.name;
        expect_heap_released(reports[0].live, reports[0].next, c.name);
    }
}

}
