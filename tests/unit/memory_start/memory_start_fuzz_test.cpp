// The memory-start choice over seeded random damage to a valid device tree.
#include <gtest/gtest.h>

#include <libfdt.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "boot/memory_start.h"
#include "tests/unit/memory_start/tree_fixture.h"

namespace {

constexpr uint32_t kSeed = 0x6d656d73;
constexpr int kRounds = 4000;
constexpr size_t kMaxStated = 0x10000;
constexpr size_t kHeaderSize = sizeof(fdt_header);

volatile sig_atomic_t current_round = -1;

// Names the round that faulted, then lets the fault end the program.
void report_fault(int sig)
{
    char text[48] = "memory_start fuzz: fault in round ";
    size_t n = strlen(text);
    char digits[12];
    int count = 0;
    for (int v = current_round; count == 0 || v > 0; v /= 10)
        digits[count++] = static_cast<char>('0' + v % 10);
    while (count > 0 && n < sizeof(text) - 2)
        text[n++] = digits[--count];
    text[n++] = '\n';
    ssize_t ignored = write(2, text, n);
    (void)ignored;
    signal(sig, SIG_DFL);
    raise(sig);
}

// Readable memory between two inaccessible pages: a blob placed against
// either page faults on the first byte read outside it.
class GuardedArea {
public:
    GuardedArea() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    {
        span_ = (kMaxStated + page_ - 1) / page_ * page_;
        void *map = mmap(nullptr, span_ + 2 * page_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(map, MAP_FAILED);
        base_ = static_cast<uint8_t *>(map);
        mprotect(base_, page_, PROT_NONE);
        mprotect(base_ + page_ + span_, page_, PROT_NONE);
    }
    ~GuardedArea() { munmap(base_, span_ + 2 * page_); }

    uint8_t *after_front_guard() const { return base_ + page_; }
    uint8_t *before_back_guard(size_t size) const { return base_ + page_ + span_ - size; }

private:
    size_t page_;
    size_t span_;
    uint8_t *base_;
};

uint32_t get_be32(const std::vector<uint8_t> &blob, size_t at)
{
    return uint32_t{blob[at]} << 24 | uint32_t{blob[at + 1]} << 16 | uint32_t{blob[at + 2]} << 8 |
           blob[at + 3];
}

void put_be32(std::vector<uint8_t> &blob, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        blob[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The fixture laid out as header, reservations, strings and structure, so
// that a blob cut short inside the structure block keeps its names readable.
std::vector<uint8_t> strings_before_structure(const void *tree)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(tree);
    const size_t rsv = fdt_off_mem_rsvmap(tree);
    std::vector<uint8_t> blob(bytes, bytes + fdt_off_dt_struct(tree));
    const size_t strings = blob.size();
    blob.insert(blob.end(), bytes + fdt_off_dt_strings(tree),
                bytes + fdt_off_dt_strings(tree) + fdt_size_dt_strings(tree));
    blob.resize((blob.size() + 3) / 4 * 4);
    const size_t structure = blob.size();
    blob.insert(blob.end(), bytes + fdt_off_dt_struct(tree),
                bytes + fdt_off_dt_struct(tree) + fdt_size_dt_struct(tree));
    EXPECT_LT(rsv, strings);
    put_be32(blob, offsetof(fdt_header, off_dt_strings), strings);
    put_be32(blob, offsetof(fdt_header, off_dt_struct), structure);
    put_be32(blob, offsetof(fdt_header, totalsize), blob.size());
    return blob;
}

// Offsets in the blob of every property's FDT_PROP tag.
std::vector<size_t> property_tags(const std::vector<uint8_t> &blob)
{
    std::vector<size_t> tags;
    const void *tree = blob.data();
    for (int node = fdt_next_node(tree, -1, nullptr); node >= 0;
         node = fdt_next_node(tree, node, nullptr)) {
        int prop;
        fdt_for_each_property_offset(prop, tree, node)
            tags.push_back(fdt_off_dt_struct(tree) + prop);
    }
    return tags;
}

class Mutator {
public:
    explicit Mutator(std::vector<uint8_t> pristine)
        : pristine_(std::move(pristine)), props_(property_tags(pristine_)), random_(kSeed)
    {
    }

    // One to three pieces of damage (flipped bytes, header sizes and offsets,
    // property lengths and name offsets, stray tags), in a third of the rounds
    // followed by the blob's end moved to the last byte of a shortened
    // property; then a stated size that the test mapping can hold, as a
    // multiple of 8 so that the blob can both end at a guard page and be
    // 8-byte aligned.
    std::vector<uint8_t> next()
    {
        std::vector<uint8_t> blob = pristine_;
        for (int n = pick(1, 3); n > 0; --n)
            damage(blob);
        if (pick(0, 2) == 0)
            end_after_property(blob);
        uint32_t stated = get_be32(blob, offsetof(fdt_header, totalsize));
        if (stated > kMaxStated)
            stated = pick(0, kMaxStated);
        put_be32(blob, offsetof(fdt_header, totalsize), stated & ~7u);
        return blob;
    }

    uint32_t proposal()
    {
        const uint32_t usual[] = {0x40000000, 0x48000000, 0x50000000, 0x58000000};
        return pick(0, 4) < 4 ? usual[pick(0, 3)] : static_cast<uint32_t>(random_());
    }

    uint8_t byte() { return static_cast<uint8_t>(random_()); }

private:
    uint32_t pick(uint32_t low, uint32_t high)
    {
        return std::uniform_int_distribution<uint32_t>(low, high)(random_);
    }

    // A value near the old one, a small one, or anything.
    uint32_t changed(uint32_t old)
    {
        switch (pick(0, 2)) {
        case 0:
            return old + pick(0, 128) - 64;
        case 1:
            return pick(0, 64);
        default:
            return static_cast<uint32_t>(random_());
        }
    }

    size_t any_property() { return props_[pick(0, props_.size() - 1)]; }

    void damage(std::vector<uint8_t> &blob)
    {
        switch (pick(0, 4)) {
        case 0:
            for (int n = pick(1, 4); n > 0; --n)
                blob[pick(0, blob.size() - 1)] ^= static_cast<uint8_t>(pick(1, 255));
            break;
        case 1: {
            const size_t field = 4 * pick(1, kHeaderSize / 4 - 1);
            put_be32(blob, field, changed(get_be32(blob, field)));
            break;
        }
        case 2: {
            const size_t len = any_property() + 4;
            put_be32(blob, len, changed(get_be32(blob, len)));
            break;
        }
        case 3: {
            const size_t nameoff = any_property() + 8;
            put_be32(blob, nameoff, changed(get_be32(blob, nameoff)));
            break;
        }
        default: {
            const uint32_t tags[] = {FDT_BEGIN_NODE, FDT_END_NODE, FDT_PROP, FDT_NOP, FDT_END};
            const size_t start = get_be32(pristine_, offsetof(fdt_header, off_dt_struct));
            const size_t words = (pristine_.size() - start) / 4;
            put_be32(blob, start + 4 * pick(0, words - 1), tags[pick(0, 4)]);
            break;
        }
        }
    }

    // Shortens a property and ends the blob right after its value. The
    // structure block moves up by 0 to 7 bytes so that this end is a
    // multiple of 8.
    void end_after_property(std::vector<uint8_t> &blob)
    {
        const size_t tag = any_property();
        const uint32_t length = pick(0, get_be32(pristine_, tag + 4));
        put_be32(blob, tag + 4, length);
        const size_t end = tag + 12 + length;
        const size_t shift = (8 - end % 8) % 8;
        const size_t structure = get_be32(pristine_, offsetof(fdt_header, off_dt_struct));
        blob.insert(blob.begin() + structure, shift, 0);
        put_be32(blob, offsetof(fdt_header, off_dt_struct),
                 get_be32(blob, offsetof(fdt_header, off_dt_struct)) + shift);
        blob.resize(end + shift);
        put_be32(blob, offsetof(fdt_header, totalsize), end + shift);
    }

    std::vector<uint8_t> pristine_;
    std::vector<size_t> props_;
    std::mt19937 random_;
};

std::vector<uint8_t> pristine_blob()
{
    std::vector<uint64_t> tree = load_tree("fuzz_base");
    return strings_before_structure(tree.data());
}

// The guard pages of the test mapping do fault, so that a read outside a
// blob placed against them cannot go unnoticed.
TEST(ChooseMemoryStartFuzz, GuardPagesAroundTheBlobFault)
{
    GuardedArea area;
    auto read = [](const uint8_t *at) { return *reinterpret_cast<const volatile uint8_t *>(at); };
    EXPECT_DEATH(read(area.before_back_guard(0)), "");
    EXPECT_DEATH(read(area.after_front_guard() - 1), "");
}

// Damaged trees never make the choice fault or read outside the header and
// the blob's stated size, and every result is the proposal or a multiple of
// 2 MiB.
TEST(ChooseMemoryStartFuzz, DamagedTreesAreReadSafely)
{
    std::vector<uint8_t> pristine = pristine_blob();
    ASSERT_EQ(choose_memory_start(0x40000000, pristine.data()), 0x44400000u) << "intact tree";

    GuardedArea area;
    Mutator mutator(pristine);
    signal(SIGSEGV, report_fault);
    signal(SIGBUS, report_fault);
    for (int round = 0; round < kRounds; ++round) {
        current_round = round;
        std::vector<uint8_t> blob = mutator.next();
        const size_t size = std::max<size_t>(get_be32(blob, offsetof(fdt_header, totalsize)),
                                             kHeaderSize);
        while (blob.size() < size)
            blob.push_back(mutator.byte());
        const uint32_t proposed = mutator.proposal();
        for (uint8_t *place : {area.after_front_guard(), area.before_back_guard(size)}) {
            memcpy(place, blob.data(), size);
            const uint32_t start = choose_memory_start(proposed, place);
            ASSERT_TRUE(start == proposed || start % 0x200000 == 0)
                << "round " << round << ": proposed 0x" << std::hex << proposed << ", got 0x"
                << start;
        }
    }
    signal(SIGSEGV, SIG_DFL);
    signal(SIGBUS, SIG_DFL);
}

}  // namespace
