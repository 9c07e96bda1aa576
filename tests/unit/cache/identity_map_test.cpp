// The identity map that the MMU enable routines switch to, built by the
// image's own assembly into memory mapped at the addresses it computes.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "code_copy.h"
#include "startup_registers.h"

extern "C" char build_identity_map[];

namespace {

constexpr uint32_t kTableSize = 0x4000;
constexpr uint32_t kGuard = 0x1000;
constexpr uint8_t kFill = 0x5a;

// Maps the table's place with a page on either side, filled with a pattern
// so that stores outside the 16 KiB show.
class MappedTable {
public:
    explicit MappedTable(uint32_t table) : base_(table - kGuard) {
        void* p = mmap(reinterpret_cast<void*>(base_), kTableSize + 2 * kGuard,
                       PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        mapped_ = p == reinterpret_cast<void*>(base_);
        if (mapped_) memset(p, kFill, kTableSize + 2 * kGuard);
    }
    ~MappedTable() {
        if (mapped_) munmap(reinterpret_cast<void*>(base_), kTableSize + 2 * kGuard);
    }
    bool mapped() const { return mapped_; }
    uint32_t entry(uint32_t i) const {
        return reinterpret_cast<const uint32_t*>(base_ + kGuard)[i];
    }
    bool guards_untouched() const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(base_);
        for (uint32_t i = 0; i < kGuard; ++i)
            if (p[i] != kFill || p[kGuard + kTableSize + i] != kFill) return false;
        return true;
    }

private:
    uintptr_t base_;
    bool mapped_ = false;
};

struct Case {
    const char* what;
    uint32_t destination;
    uint32_t flags;
    uint32_t table;
    uint32_t first_cached;  // sections [first_cached, first_cached + cached_count)
    uint32_t cached_count;  // lie inside the cacheable window
    uint32_t run_at;        // address of a copy of the routine; 0: as linked
};

// The table lies in the 16 KiB below the destination; exactly the sections
// of the 256 MiB window are cacheable, the running code's section and the
// next one too (the one after the last section being section 0), every
// other section is uncached; nothing else is written and the start-up
// code's registers survive.
TEST(BuildIdentityMap, MapsTheWindowTheCodeAndNothingElseCached) {
    const Case cases[] = {
        {"destination 0x8000 above a 256 MiB boundary", 0x10008000, 0x1e, 0x10004000,
         0x100, 256, 0},
        {"window start off a 1 MiB boundary, flag bit set", 0x20048001, 0x0e, 0x20044000,
         0x201, 256, 0},
        {"destination not 16 KiB aligned", 0x3000a000, 0x1e, 0x30004000, 0x300, 256, 0},
        {"window that would pass 4 GiB", 0xf4008000, 0x1e, 0xf4004000, 0, 0, 0},
        {"window that ends exactly at 4 GiB", 0xf0008000, 0x0e, 0xf0004000, 0, 0, 0},
        {"code in the last section of the address space", 0x10008000, 0x1e, 0x10004000, 0x100,
         256, 0xfff80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MappedTable mapped(c.table);
        ASSERT_TRUE(mapped.mapped());
        std::optional<CodeCopy> copy;
        if (c.run_at) {
            copy.emplace(c.run_at, build_identity_map);
            ASSERT_TRUE(copy->mapped());
        }
        const void* routine = c.run_at ? copy->entry() : build_identity_map;
        const uint32_t code = reinterpret_cast<uintptr_t>(routine) >> 20;
        const StartupRegisters after = call_startup_routine(0, 0, c.destination, c.flags, routine);
        EXPECT_EQ(after.result, c.table);
        EXPECT_EQ(after.kept_r4, c.destination);
        EXPECT_EQ(after.kept_r6, 0x66666666u);
        EXPECT_EQ(after.kept_r7, 0x77777777u);
        EXPECT_EQ(after.kept_r8, 0x88888888u);
        EXPECT_EQ(after.kept_r10, 0xaaaaaaaau);
        EXPECT_EQ(after.kept_r11, 0xbbbbbbbbu);
        EXPECT_EQ(after.sp_change, 0);
        EXPECT_TRUE(mapped.guards_untouched());
        for (uint32_t i = 0; i < 4096; ++i) {
            const uint32_t base = i << 20;
            uint32_t expected = base | 0xc12;
            if (i - c.first_cached < c.cached_count) expected = base | 0xc02 | c.flags;
            if (i == code || i == (code + 1) % 4096) expected = base | 0xc00 | c.flags | 4;
            ASSERT_EQ(mapped.entry(i), expected) << "section " << i;
        }
    }
}

}  // namespace
