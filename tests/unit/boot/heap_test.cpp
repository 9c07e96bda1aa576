// The decompressor heap: a bump allocator with a live count that rewinds to
// its start when the last block is released.
#include <gtest/gtest.h>

#include <cstdint>

#include "boot/heap.h"

namespace {

alignas(8) unsigned char arena[256];

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { reset(start(), start() + 100); }

    static uintptr_t start() { return reinterpret_cast<uintptr_t>(arena); }

    static void reset(uintptr_t heap_start, uintptr_t heap_end)
    {
        boot_heap_start = heap_start;
        boot_heap_end = heap_end;
        boot_heap_next = 0;
        boot_heap_live = 0;
    }

    static uintptr_t alloc(int32_t size) { return reinterpret_cast<uintptr_t>(boot_heap_alloc(size)); }
};

// A sequence of requests on a heap of 100 bytes at an aligned start and the
// address (as an offset from the start, -1 for null) each one gets.
struct Case {
    const char *name;
    uintptr_t start_offset;
    int32_t sizes[4];
    int count;
    intptr_t expected[4];
};

// Each request gets the next address rounded up to 4 while its block ends
// before the heap's end; once one is refused, every later one is too.
TEST_F(HeapTest, RequestsAreBumpedAlignedAndLimited)
{
    const Case cases[] = {
        {"first block starts at the heap start", 0, {8}, 1, {0}},
        {"blocks follow each other rounded up to 4", 0, {5, 3, 1}, 3, {0, 8, 12}},
        {"a size of 0 is a live block at the rounded next pointer", 0, {3, 0, 0}, 3, {0, 4, 4}},
        {"an unaligned start is rounded up", 1, {4}, 1, {4}},
        {"a block ending exactly at the end is refused", 0, {100}, 1, {-1}},
        {"a block ending one byte before the end fits", 0, {99}, 1, {0}},
        {"after a refusal a request that would have fitted is refused", 0, {50, 60, 4}, 3,
         {0, -1, -1}},
    };
    for (const Case &c : cases) {
        reset(start() + c.start_offset, start() + 100);
        for (int i = 0; i < c.count; ++i) {
            const uintptr_t p = alloc(c.sizes[i]);
            const intptr_t offset = p == 0 ? -1 : static_cast<intptr_t>(p - start());
            EXPECT_EQ(offset, c.expected[i]) << c.name << ", request " << i;
        }
    }
}

// A negative size is refused and moves neither the next pointer nor the
// live count.
TEST_F(HeapTest, NegativeSizeChangesNothing)
{
    ASSERT_NE(alloc(8), 0u);
    const uintptr_t next = boot_heap_next;
    EXPECT_EQ(alloc(-1), 0u);
    EXPECT_EQ(boot_heap_next, next);
    EXPECT_EQ(boot_heap_live, 1);
}

// A refused request still moves the next pointer past the end, so that the
// heap stays exhausted, and leaves the live count as it was.
TEST_F(HeapTest, RefusalLeavesHeapExhaustedAndLiveCountUnchanged)
{
    ASSERT_NE(alloc(40), 0u);
    EXPECT_EQ(alloc(80), 0u);
    EXPECT_EQ(boot_heap_live, 1);
    EXPECT_EQ(boot_heap_next, start() + 120);
}

// Releasing the last live block rewinds the heap to its start, an
// exhausted heap included.
TEST_F(HeapTest, ReleasingTheLastBlockRewindsToTheStart)
{
    reset(start() + 2, start() + 100);
    ASSERT_EQ(alloc(10), start() + 4);
    ASSERT_EQ(alloc(90), 0u);
    boot_heap_free(nullptr);
    EXPECT_EQ(boot_heap_live, 0);
    EXPECT_EQ(boot_heap_next, start() + 2);
    EXPECT_EQ(alloc(90), start() + 4) << "the exhausted heap is usable again";
}

// A release that leaves a block live only counts down: the next block
// still follows the last one.
TEST_F(HeapTest, ReleaseWithBlocksStillLiveDoesNotRewind)
{
    ASSERT_NE(alloc(8), 0u);
    ASSERT_NE(alloc(8), 0u);
    boot_heap_free(nullptr);
    EXPECT_EQ(boot_heap_live, 1);
    EXPECT_EQ(alloc(4), start() + 16);
}

// An end of 0 sets no limit: even the largest request fits.
TEST_F(HeapTest, EndOfZeroMeansNoLimit)
{
    reset(start(), 0);
    EXPECT_EQ(alloc(0x7fffffff), start());
    EXPECT_EQ(boot_heap_live, 1);
}

}
