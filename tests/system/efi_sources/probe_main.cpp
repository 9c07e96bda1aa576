// The probe kernel of the firmware-road tests of the random seed, the
// device-tree files and the initial RAM disk. It writes to host files the
// tree it was given ("tree.dtb") and the random-seed table that the system
// table named in "/chosen" holds ("rng-seed.bin"), and reports the initial
// RAM disk's bounds from "/chosen" with the CRC-32 of the bytes between
// them, and checks its own image against the CRC-32 it was built with. It
// exits QEMU with status 0 once everything is reported, it was entered
// with r0 = 0 and its image is intact, 1 otherwise. The tests boot with
// "efi=novamap", so the firmware's pointers stay physical addresses.
#include "kernel_tables.h"
#include "tests/kernel/crc32.h"
#include "tests/kernel/entry_report.h"
#include "tests/kernel/image_check.h"
#include "tests/kernel/report.h"
#include "tests/kernel/semihosting.h"
#include "tests/system/firmware_kernel/byte_order.h"
#include "tests/system/firmware_kernel/firmware_tables.h"
#include "tests/system/firmware_kernel/tree_lookup.h"

namespace {

constexpr uint32_t kLargestSeed = kRngSeedFreshBytes + kRngSeedMaxKept;
constexpr uint32_t kLargestTree = 1u << 20;

const uint8_t *at(uint32_t address)
{
    return reinterpret_cast<const uint8_t *>(address);
}

bool report_seed(const void *tree)
{
    boot_tables tables;
    if (!read_boot_tables(reinterpret_cast<uint32_t>(tree), &tables) ||
        tables.system_table == 0) {
        report_text("system_table", "none");
        return false;
    }
    const auto *seed = reinterpret_cast<const rng_seed_record *>(
        find_configuration_table(tables, ORVEX_EFI_RNG_SEED_TABLE_GUID));
    if (seed == nullptr) {
        report_text("rng_seed", "none");
        return true;
    }
    report_hex("rng_seed_size", seed->size);
    if (seed->size > kLargestSeed ||
        !semihost_write_file("rng-seed.bin", seed, sizeof *seed + seed->size)) {
        report_text("rng_seed", "not written");
        return false;
    }
    report_text("rng_seed", "written");
    return true;
}

bool report_initrd(const void *tree)
{
    tree_property start, end;
    const bool has_start = property_of_node(tree, "chosen", "orvex,initrd-start", &start);
    const bool has_end = property_of_node(tree, "chosen", "orvex,initrd-end", &end);
    if (!has_start && !has_end) {
        report_text("initrd", "none");
        return true;
    }
    if (!has_start || !has_end || start.length != 8 || end.length != 8) {
        report_text("initrd", "malformed");
        return false;
    }
    const uint64_t first = tree_cells(start.value, 2), last = tree_cells(end.value, 2);
    report_hex64("initrd_start", first);
    report_hex64("initrd_end", last);
    if (last < first || last >> 32) {
        report_text("initrd", "bounds out of reach");
        return false;
    }
    const uint32_t base = static_cast<uint32_t>(first);
    report_hex("initrd_crc32", crc32(at(base), static_cast<uint32_t>(last - first)));
    return true;
}

bool report_tree(const uint8_t *tree)
{
    const uint32_t size = be32(tree + 4);
    if (be32(tree) != 0xd00dfeed || size > kLargestTree ||
        !semihost_write_file("tree.dtb", tree, size)) {
        report_text("tree", "not written");
        return false;
    }
    report_text("tree", "written");
    return true;
}

}  // namespace

void kernel_main(const entry_state *state)
{
    report_entry(state);
    const uint8_t *tree = at(state->r2);
    bool sound = state->r0 == 0;
    sound = image_is_intact() && sound;
    sound = report_tree(tree) && sound;
    sound = report_seed(tree) && sound;
    sound = report_initrd(tree) && sound;
    report_verdict(sound);
}
