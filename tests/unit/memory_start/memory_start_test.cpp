// The memory-start choice over real device trees compiled by dtc.
#include <gtest/gtest.h>

#include <libfdt.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "boot/memory_start.h"
#include "tests/unit/memory_start/libfdt_watch.h"
#include "tests/unit/memory_start/tree_fixture.h"

namespace {

struct Case {
    const char *what;
    const char *fixture;
    uint32_t proposed;
    uint32_t expected;
};

// A proposal inside a RAM region of the tree stands; otherwise the lowest
// region base below 4 GiB, rounded up to 2 MiB, is the memory start; a tree
// whose cell counts or regions cannot tell, or whose lowest base would round
// past the top of the address space, keeps the proposal.
TEST(ChooseMemoryStart, RegionsOfTheTreeDecide)
{
    const Case cases[] = {
        {"a proposal at a region's base lies inside it", "two_regions", 0x80000000, 0x80000000},
        {"a proposal in the second region stands though the first lies lower", "two_regions",
         0x84000000, 0x84000000},
        {"a proposal at base + size lies outside the region", "two_regions", 0x88000000,
         0x40000000},
        {"a proposal below every region gives the lowest base", "two_regions", 0x10000000,
         0x40000000},
        {"missing root cell counts are one cell each", "missing_cells", 0x40000000, 0x60000000},
        {"root cell counts shorter than a cell are one cell each", "short_cells", 0x40000000,
         0x60000000},
        {"three address cells keep the proposal", "address_cells_3", 0x40000000, 0x40000000},
        {"three size cells keep the proposal", "size_cells_3", 0x40000000, 0x40000000},
        {"no address cell keeps the proposal", "address_cells_0", 0x70000000, 0x70000000},
        {"no size cell keeps the proposal", "size_cells_0", 0x70000000, 0x70000000},
        {"a region of size 0 is not the lowest base", "size_zero", 0x40000000, 0x60000000},
        {"a region of size 0 does not hold its own base", "size_zero", 0x20000000, 0x60000000},
        {"a region whose high address word is set is ignored", "cells_64bit", 0x10000000,
         0x50000000},
        {"a 4 GiB size reaches the top of the 32-bit space", "cells_64bit", 0xfffff000,
         0xfffff000},
        {"a usable-memory list shorter than one entry hides a valid reg", "usable_short",
         0x40000000, 0x80000000},
        {"usable-memory replaces reg", "usable_memory", 0x40000000, 0x41200000},
        {"a device type of memoryx is not memory", "memoryx", 0x80000000, 0x80000000},
        {"a device type without its terminating NUL is not memory", "memory_unterminated",
         0x80000000, 0x80000000},
        {"the whole entry of a partial reg counts", "reg_partial", 0x84000000, 0x84000000},
        {"the trailing cell of a partial reg is ignored", "reg_partial", 0x40000000, 0x80000000},
        {"a base 1 MiB past a 2 MiB boundary is rounded up", "base_past_boundary", 0x10000000,
         0x40200000},
        {"a base on a 2 MiB boundary is kept", "base_on_boundary", 0x10000000, 0x40200000},
        {"a base of 0 is a region like any other", "base_zero", 0x20000000, 0x00000000},
        {"a base that would round past the top of the address space keeps the proposal",
         "near_top", 0x40000000, 0x40000000},
        {"a base on the last 2 MiB boundary is kept", "top_boundary", 0x40000000, 0xffe00000},
        {"the lowest base of all memory nodes wins", "several_nodes", 0x40000000, 0x60000000},
        {"a proposal in a later, nested memory node stands", "several_nodes", 0x70800000,
         0x70800000},
        {"the root can be the memory node", "root_memory", 0x40000000, 0x60000000},
    };
    for (const Case &c : cases) {
        std::vector<uint64_t> tree = load_tree(c.fixture);
        EXPECT_EQ(choose_memory_start(c.proposed, tree.data()), c.expected)
            << c.what << " (" << c.fixture << ", proposed 0x" << std::hex << c.proposed << ")";
    }
}

// A boot-information pointer that is not a readable device tree keeps the
// proposal, and libfdt never sees a tree that it would have to refuse.
TEST(ChooseMemoryStart, NoTreeKeepsTheProposal)
{
    constexpr uint32_t proposed = 0x10000000;
    std::vector<uint64_t> tree = load_tree("two_regions");
    ASSERT_EQ(choose_memory_start(proposed, tree.data()), 0x40000000u) << "intact tree";

    EXPECT_EQ(choose_memory_start(proposed, nullptr), proposed) << "null pointer";

    // ATAG_CORE, ATAG_MEM of 512 MiB at 0x60000000, ATAG_NONE.
    const uint32_t tag_list[] = {5, 0x54410001, 0, 4096, 0, 4, 0x54410002, 0x20000000,
                                 0x60000000, 0, 0};
    EXPECT_EQ(choose_memory_start(proposed, tag_list), proposed) << "tag list";

    std::vector<uint64_t> bad_magic = tree;
    reinterpret_cast<uint8_t *>(bad_magic.data())[3] ^= 0x01;
    EXPECT_EQ(choose_memory_start(proposed, bad_magic.data()), proposed) << "bad magic";

    std::vector<uint64_t> shifted(tree.size() + 1);
    char *misaligned = reinterpret_cast<char *>(shifted.data()) + 4;
    memcpy(misaligned, tree.data(), tree.size() * 8);
    reset_libfdt_watch();
    EXPECT_EQ(choose_memory_start(proposed, misaligned), proposed) << "tree not 8-byte aligned";
    EXPECT_FALSE(libfdt_saw_misaligned_tree()) << "libfdt was handed the misaligned tree";
}

// A node walk that libfdt ends with an error leaves the regions seen before
// it to decide.
TEST(ChooseMemoryStart, DamagedWalkKeepsTheRegionsSeen)
{
    std::vector<uint64_t> tree = load_tree("several_nodes");
    const int damaged = fdt_path_offset(tree.data(), "/memory@60000000");
    ASSERT_GT(damaged, 0);
    const fdt32_t bad_tag = cpu_to_fdt32(0xbad0bad0);
    memcpy(reinterpret_cast<char *>(tree.data()) + fdt_off_dt_struct(tree.data()) + damaged,
           &bad_tag, sizeof bad_tag);
    EXPECT_EQ(choose_memory_start(0x40000000, tree.data()), 0x80000000u);
}

}  // namespace
