// The EFI test kernel: the test kernel's report (registers, image check,
// the tree at r2 in a host file), plus what the EFI stub left for the
// kernel through "/chosen": the final memory map and, through the system
// table, the configuration tables, each written to a host file. Pointers
// that SetVirtualAddressMap made virtual are translated through the final
// map's runtime descriptors.
#include "tests/kernel/boot_info.h"
#include "tests/kernel/cpu_registers.h"
#include "tests/kernel/crc32.h"
#include "tests/kernel/entry_state.h"
#include "tests/kernel/report.h"
#include "tests/kernel/semihosting.h"

extern "C" const uint8_t _start[];
extern "C" const uint32_t kernel_image_size;

namespace {

constexpr uint32_t kModeMask = 0x1f;
constexpr uint32_t kModeHyp = 0x1a;
constexpr uint32_t kMmuOrDataCache = 0x5;
constexpr uint64_t kMemoryRuntime = 1ull << 63;

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t be_cells(const uint8_t *p, uint32_t len)
{
    return len == 8 ? uint64_t(be32(p)) << 32 | be32(p + 4) : be32(p);
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t le64(const uint8_t *p)
{
    return le32(p) | uint64_t(le32(p + 4)) << 32;
}

bool same_text(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// The "/chosen" properties the EFI stub writes.
struct Chosen {
    uint64_t system_table;
    uint64_t mmap_start;
    uint32_t mmap_size;
    uint32_t desc_size;
    uint32_t found;
};

// Walks the structure block for the properties of "/chosen" (field by
// field: the kernel has no memset for a compiler-made zeroing).
void read_chosen(uint32_t tree, Chosen &chosen)
{
    const uint8_t *base = reinterpret_cast<const uint8_t *>(tree);
    const uint8_t *p = base + be32(base + 8);
    const char *strings = reinterpret_cast<const char *>(base + be32(base + 12));
    chosen.system_table = 0;
    chosen.mmap_start = 0;
    chosen.mmap_size = 0;
    chosen.desc_size = 0;
    chosen.found = 0;
    int depth = 0;
    bool in_chosen = false;
    for (;;) {
        const uint32_t token = be32(p);
        p += 4;
        if (token == 1) { // begin node
            const char *name = reinterpret_cast<const char *>(p);
            uint32_t len = 0;
            while (name[len])
                len++;
            p += (len + 4) & ~3u;
            depth++;
            in_chosen = depth == 2 && same_text(name, "chosen");
        } else if (token == 2) { // end node
            depth--;
            in_chosen = false;
        } else if (token == 3) { // property
            const uint32_t len = be32(p);
            const char *name = strings + be32(p + 4);
            const uint8_t *value = p + 8;
            p += 8 + ((len + 3) & ~3u);
            if (!in_chosen)
                continue;
            chosen.found = 1;
            if (same_text(name, "orvex,uefi-system-table"))
                chosen.system_table = be_cells(value, len);
            else if (same_text(name, "orvex,uefi-mmap-start"))
                chosen.mmap_start = be_cells(value, len);
            else if (same_text(name, "orvex,uefi-mmap-size"))
                chosen.mmap_size = be32(value);
            else if (same_text(name, "orvex,uefi-mmap-desc-size"))
                chosen.desc_size = be32(value);
        } else if (token != 4) { // anything but a no-op ends the walk
            return;
        }
    }
}

// A virtual address of the runtime services as the final map assigns it,
// back to its physical address; other addresses are taken as physical.
uint32_t physical(const Chosen &chosen, uint32_t address)
{
    const uint8_t *map = reinterpret_cast<const uint8_t *>(uint32_t(chosen.mmap_start));
    for (uint32_t off = 0; chosen.desc_size >= 40 && off < chosen.mmap_size; off += chosen.desc_size) {
        const uint8_t *d = map + off;
        const uint64_t start = le64(d + 16), size = le64(d + 24) * 4096;
        if ((le64(d + 32) & kMemoryRuntime) && start != 0 && address >= start &&
            address - start < size)
            return uint32_t(le64(d + 8) + (address - start));
    }
    return address;
}

// Host files: the final map, the system table, its configuration-table
// array and the first 16 bytes of every table.
bool report_uefi(uint32_t tree)
{
    Chosen chosen;
    read_chosen(tree, chosen);
    if (!chosen.found || chosen.mmap_start == 0 || chosen.system_table == 0) {
        report_text("uefi", "no memory map or system table in /chosen");
        return false;
    }
    report_hex64("uefi_memmap", chosen.mmap_start);
    report_hex64("uefi_system_table", chosen.system_table);
    const uint8_t *map = reinterpret_cast<const uint8_t *>(uint32_t(chosen.mmap_start));
    const uint8_t *st = reinterpret_cast<const uint8_t *>(uint32_t(chosen.system_table));
    if (!semihost_write_file("uefi-memmap.bin", map, chosen.mmap_size) ||
        !semihost_write_file("uefi-system-table.bin", st, 72))
        return false;

    const uint32_t count = le32(st + 64);
    const uint32_t tables_virtual = le32(st + 68);
    const uint32_t tables = physical(chosen, tables_virtual);
    report_hex("uefi_table_count", count);
    report_hex("uefi_tables_virtual", tables_virtual);
    report_hex("uefi_tables", tables);
    if (count > 64)
        return false;
    const uint8_t *entries = reinterpret_cast<const uint8_t *>(tables);
    if (!semihost_write_file("uefi-config-tables.bin", entries, count * 20))
        return false;
    uint8_t heads[64 * 16];
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *table = reinterpret_cast<const uint8_t *>(le32(entries + i * 20 + 16));
        for (int b = 0; b < 16; b++)
            heads[i * 16 + b] = table[b];
    }
    return semihost_write_file("uefi-table-heads.bin", heads, count * 16);
}

bool image_is_intact()
{
    const uint32_t size = kernel_image_size;
    if (size < 8 || size % 4)
        return false;
    const uint32_t expected = *reinterpret_cast<const uint32_t *>(_start + size - 4);
    const uint32_t actual = crc32(_start, size - 4);
    report_hex("image_crc", actual);
    report_hex("image_crc_expected", expected);
    return actual == expected;
}

} // namespace

void kernel_main(const entry_state *state)
{
    semihost_write0("orvex-test-kernel: entered\n");
    report_hex("entry", state->entry);
    report_hex("r0", state->r0);
    report_hex("r1", state->r1);
    report_hex("r2", state->r2);
    report_hex("cpsr", state->cpsr);
    const uint32_t sctlr = read_sctlr();
    report_hex("sctlr", sctlr);
    uint32_t control = sctlr;
    if ((state->cpsr & kModeMask) == kModeHyp) {
        control = read_hsctlr();
        report_hex("hsctlr", control);
    }

    bool sound = state->r0 == 0 && (control & kMmuOrDataCache) == 0;
    sound = image_is_intact() && sound;
    const bool tree = is_device_tree(state->r2);
    sound = tree && report_device_tree(state->r2) && sound;
    sound = tree && report_uefi(state->r2) && sound;
    report_text("verdict", sound ? "sound" : "unsound");
    semihost_exit(sound ? 0 : 1);
}
