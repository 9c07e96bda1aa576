// The clean routines' loops, run from boot/ as user-mode code: their CP15
// reads answered with the values of the cores in the processor table, every
// maintenance operation and every load of the eviction read recorded in
// order (cp15_trap.h; the CP15 barriers, the write-buffer drain among them,
// run unseen as no-ops under qemu-arm).
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "code_copy.h"
#include "cp15_trap.h"
#include "startup_registers.h"

extern "C" char v7_mmu_caches_clean[];
extern "C" char v4_evict_caches_clean[];
extern "C" char arm940_mpu_caches_clean[];
extern "C" char v5tej_caches_clean[];

namespace {

using cp15::Event;
using cp15::load;
using cp15::reg;
using cp15::write;

constexpr uint32_t kCleanInvalidateLine = reg(7, 0, 14, 1);   // DCCIMVAC
constexpr uint32_t kCleanInvalidateD = reg(7, 0, 14, 0);
constexpr uint32_t kCleanInvalidateDEntry = reg(7, 0, 14, 2);
constexpr uint32_t kTestCleanInvalidateD = reg(7, 0, 14, 3);
constexpr uint32_t kInvalidateI = reg(7, 0, 5, 0);
constexpr uint32_t kInvalidateD = reg(7, 0, 6, 0);

constexpr uint32_t kDestination = 0x40008000;
constexpr uint32_t kCachesDeferred = 1;
constexpr uint32_t kSctlr = 0x00c50878;     // CP15 barriers (bit 5) enabled
constexpr uint32_t kZ = 1u << 30;

// The writes and loads, with the operand of every operation that takes
// none (whole-cache operations, invalidates) set to 0: only the by-line and
// by-index operations and the SCTLR write carry a value that counts.
std::vector<Event> significant(const cp15::Session& session)
{
    std::vector<Event> out = session.effects();
    for (Event& e : out)
        if (e.kind == cp15::Kind::kWrite && e.reg != kCleanInvalidateLine &&
            e.reg != kCleanInvalidateDEntry && e.reg != cp15::kSctlr)
            e.value = 0;
    return out;
}

std::vector<Event> reads_of(const cp15::Session& session, uint32_t which)
{
    std::vector<Event> out;
    for (const Event& e : session.events())
        if (e.kind == cp15::Kind::kRead && e.reg == which) out.push_back(e);
    return out;
}

bool all_reads_answered(const cp15::Session& session)
{
    for (const Event& e : session.events())
        if (e.kind == cp15::Kind::kRead && !e.answered) return false;
    return true;
}

// The DCCIMVAC operations from line first to line last, then the
// instruction-cache invalidate that ends every ARMv7 clean.
std::vector<Event> lines_then_icache(uint32_t first, uint32_t last, uint32_t line)
{
    std::vector<Event> out;
    for (uint64_t at = first; at <= last; at += line)
        out.push_back(write(kCleanInvalidateLine, static_cast<uint32_t>(at)));
    out.push_back(write(kInvalidateI, 0));
    return out;
}

struct V7Case {
    const char* what;
    uint32_t ctr, id_mmfr1, sctlr;
    uint32_t start, end, destination;
    std::vector<Event> effects;
};

// Without the whole-cache operation the ARMv7 clean cleans and invalidates
// exactly the lines from the one holding start to the one holding end - 1,
// in ascending order, at the smallest data-cache line of CTR; with it, the
// whole cache at once; with the caches deferred, no data-cache work. The
// instruction cache is invalidated last in every case, and the start-up
// code's registers survive.
TEST(V7CachesClean, CleansExactlyTheLinesOfTheRange) {
    const V7Case cases[] = {
        {"Cortex-A15, 64-byte lines, start and end unaligned", 0x8444c004, 0x20000000, kSctlr,
         0x40008004, 0x4000c0c1, kDestination, lines_then_icache(0x40008000, 0x4000c0c0, 64)},
        {"Cortex-A9, 32-byte lines, a range of one byte", 0x83338003, 0x20000000, kSctlr,
         0x4000003f, 0x40000040, kDestination, lines_then_icache(0x40000020, 0x40000020, 32)},
        {"Cortex-A8, 64-byte lines, end exactly on a line boundary", 0x82048004, 0x20000000,
         kSctlr, 0x40000040, 0x40000100, kDestination,
         lines_then_icache(0x40000040, 0x400000c0, 64)},
        {"Cortex-A7, 64-byte lines, a range across 0x80000000", 0x84448003, 0x40000000, kSctlr,
         0x7fffff81, 0x80000041, kDestination, lines_then_icache(0x7fffff80, 0x80000040, 64)},
        {"32-byte lines, the last line of the address space", 0x83338003, 0x20000000, kSctlr,
         0xffffffc1, 0xffffffff, kDestination, lines_then_icache(0xffffffc0, 0xffffffe0, 32)},
        {"CP15 barriers off: turned on first", 0x83338003, 0x20000000, kSctlr & ~0x20u,
         0x40000000, 0x40000040, kDestination,
         [] {
             std::vector<Event> e{write(cp15::kSctlr, kSctlr)};
             for (const Event& x : lines_then_icache(0x40000000, 0x40000020, 32)) e.push_back(x);
             return e;
         }()},
        {"ARM1176, whole-cache operation offered", 0x1d192992, 0x01130003, kSctlr, 0x40000004,
         0x40100000, kDestination,
         {write(kCleanInvalidateD, 0), write(kInvalidateI, 0)}},
        {"caches deferred: the instruction cache only", 0x8444c004, 0x20000000, kSctlr,
         0x40008000, 0x4000c000, kDestination | kCachesDeferred, {write(kInvalidateI, 0)}},
    };
    for (const V7Case& c : cases) {
        SCOPED_TRACE(c.what);
        cp15::Session session;
        session.answer(cp15::kSctlr, {c.sctlr});
        session.answer(cp15::kIdMmfr1, {c.id_mmfr1});
        session.answer(cp15::kCtr, {c.ctr});
        const StartupRegisters after =
            call_startup_routine(c.start, c.end, c.destination, 0, v7_mmu_caches_clean);
        EXPECT_EQ(significant(session), c.effects);
        EXPECT_TRUE(all_reads_answered(session));
        EXPECT_TRUE(kept_startup_registers(after));
    }
}

struct EvictCase {
    const char* what;
    uint32_t midr, ctr;
    uint32_t size, stride;  // the bytes the read must cover, one load every stride
};

constexpr uint32_t kEvictCode = 0x38000000;     // the page the copy runs in
constexpr uint32_t kEvictGuard = 0x10000;       // watched beyond the read

// The eviction clean reads one word every stride bytes from its own code,
// rounded down to 64 bytes, until it has covered the size that CTR gives
// for the data cache (1024 << size field, half as much again with the M
// bit; 64 KiB in 32-byte steps without a cache type register, when CTR
// reads as MIDR); only then does it invalidate the instruction and data
// caches. Its copy ends at the end of a page and every page after it is
// watched, so every load past its own code is seen.
TEST(V4EvictCachesClean, ReadsTheWholeDataCacheThenInvalidates) {
    const EvictCase cases[] = {
        {"StrongARM SA-1110, no cache type register", 0x6901b119, 0x6901b119, 0x10000, 32},
        {"ARM920T", 0x41129200, 0x0d172172, 0x8000, 32},
        {"XScale PXA270", 0x69054117, 0x0b1aa1aa, 0x10000, 32},
        {"TI925T, 16-byte lines", 0x54029252, 0x05109149, 0x4000, 16},
        {"Feroceon", 0x56056920, 0x1d152152, 0x8000, 32},
        {"M bit set, 64-byte lines", 0x41129200, 0x1d0c7000, 0x3000, 64},
    };
    for (const EvictCase& c : cases) {
        SCOPED_TRACE(c.what);
        CodeCopy copy(kEvictCode, v4_evict_caches_clean, true);
        ASSERT_TRUE(copy.mapped());
        const uint32_t watched = kEvictCode + CodeCopy::kPage;
        cp15::Session session;
        session.answer(cp15::kMidr, {c.midr});
        session.answer(cp15::kCtr, {c.ctr});
        session.watch(watched, c.size + kEvictGuard);
        const StartupRegisters after =
            call_startup_routine(0, 0, kDestination, 0, copy.entry());
        EXPECT_TRUE(kept_startup_registers(after));
        EXPECT_EQ(reads_of(session, cp15::kMidr).size(), 1u) << "MIDR read not trapped";
        EXPECT_TRUE(all_reads_answered(session));

        const std::vector<Event> effects = significant(session);
        uint32_t last_load = 0;
        for (const Event& e : effects)
            if (e.kind == cp15::Kind::kLoad) last_load = e.value;
        ASSERT_NE(last_load, 0u) << "no load past the routine's own code";
        // The read starts in the routine's own code (whose loads cannot be
        // watched): size bytes before its end lies a 64-byte boundary of
        // that code.
        const uint32_t end = last_load + c.stride;
        const uint32_t from = end - c.size;
        EXPECT_TRUE(from % 64 == 0 && from >= (copy.start() & ~63u) && from < copy.end())
            << std::hex << "the read ends at 0x" << end << ", 0x" << c.size << " bytes after 0x"
            << from << ": no 64-byte boundary of the code at [0x" << copy.start() << ", 0x"
            << copy.end() << ")";
        std::vector<Event> wanted;
        for (uint32_t at = watched; at < end; at += c.stride) wanted.push_back(load(at));
        wanted.push_back(write(kInvalidateI, 0));
        wanted.push_back(write(kInvalidateD, 0));
        EXPECT_EQ(effects, wanted);
    }
}

// The ARM940T/946E-S clean cleans and invalidates every data-cache entry by
// index, segments 7 down to 0 and within each entries 63 down to 0, before
// it invalidates the instruction cache.
TEST(Arm940MpuCachesClean, CleansEveryEntryOfEverySegment) {
    cp15::Session session;
    const StartupRegisters after =
        call_startup_routine(0, 0, kDestination, 0, arm940_mpu_caches_clean);
    std::vector<Event> wanted;
    for (int segment = 7; segment >= 0; --segment)
        for (int entry = 63; entry >= 0; --entry)
            wanted.push_back(write(kCleanInvalidateDEntry,
                                   static_cast<uint32_t>(entry) << 26 | segment << 5));
    wanted.push_back(write(kInvalidateI, 0));
    EXPECT_EQ(significant(session), wanted);
    EXPECT_TRUE(kept_startup_registers(after));
}

struct TestCleanCase {
    const char* what;
    std::vector<uint32_t> answers;  // successive test-clean results (Z: clean)
    size_t tests;
};

// The ARMv5TEJ clean repeats its test, clean and invalidate until the data
// cache reports clean, then invalidates the instruction cache.
TEST(V5tejCachesClean, TestsUntilTheCacheReportsClean) {
    const TestCleanCase cases[] = {
        {"clean at the first test", {kZ}, 1},
        {"clean after three dirty tests", {0, 0x80000000, 0x20000000, kZ}, 4},
    };
    for (const TestCleanCase& c : cases) {
        SCOPED_TRACE(c.what);
        cp15::Session session;
        session.answer(kTestCleanInvalidateD, c.answers);
        const StartupRegisters after =
            call_startup_routine(0, 0, kDestination, 0, v5tej_caches_clean);
        EXPECT_EQ(reads_of(session, kTestCleanInvalidateD).size(), c.tests);
        EXPECT_EQ(significant(session), std::vector<Event>{write(kInvalidateI, 0)});
        EXPECT_TRUE(kept_startup_registers(after));
    }
}

struct DeferredCase {
    const char* what;
    const void* routine;
    std::vector<Event> effects;
};

// With the caches-deferred flag set the data cache was never turned on by
// the image: the ARMv7 clean still invalidates the instruction cache, the
// others do nothing at all (they read no register either).
TEST(CachesClean, CachesDeferredMeansNoDataCacheWork) {
    const DeferredCase cases[] = {
        {"ARMv7", v7_mmu_caches_clean, {write(kInvalidateI, 0)}},
        {"eviction", v4_evict_caches_clean, {}},
        {"ARM940", arm940_mpu_caches_clean, {}},
        {"ARMv5TEJ", v5tej_caches_clean, {}},
    };
    for (const DeferredCase& c : cases) {
        SCOPED_TRACE(c.what);
        cp15::Session session;
        session.answer(cp15::kSctlr, {kSctlr});
        const StartupRegisters after = call_startup_routine(0x40008000, 0x4000c000,
                                                           kDestination | kCachesDeferred, 0,
                                                           c.routine);
        EXPECT_EQ(significant(session), c.effects);
        if (c.effects.empty()) {
            EXPECT_TRUE(session.events().empty());
        }
        EXPECT_TRUE(kept_startup_registers(after));
    }
}

}  // namespace
