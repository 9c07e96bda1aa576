// Device-tree walk, memory-map translation and configuration-table search
// of the graphics test kernel.
#include "firmware_tables.h"

#include "uefi/memory.h"
#include "uefi/system_table.h"

namespace {

constexpr uint32_t kTreeMagic = 0xd00dfeed;
constexpr uint32_t kBeginNode = 1, kEndNode = 2, kProp = 3, kNop = 4;

// Reads byte by byte, so neither the processor's byte order nor the alignment of address matters.
uint32_t be32(uint32_t address)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(address);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The low word of a big-endian u64 or the whole of a u32 property.
uint32_t be_value(uint32_t address, uint32_t length)
{
    return length == 8 ? be32(address + 4) : be32(address);
}

bool same_text(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Equal only when both strings ended together; a mere prefix fails here.
    return *a == *b;
}

uint32_t align4(uint32_t n)
{
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    return (n + 3) & ~3u;
}

uint32_t text_length(const char *s)
{
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

bool same_guid(const EFI_GUID &a, const EFI_GUID &b)
{
    const uint8_t *x = reinterpret_cast<const uint8_t *>(&a);
    const uint8_t *y = reinterpret_cast<const uint8_t *>(&b);
    for (unsigned i = 0; i < sizeof(EFI_GUID); ++i) {
        if (x[i] != y[i])
            return false;
    }
    return true;
}

}  // namespace

// Walks the tree's tokens once. True means that the walk ended, not that the properties were
// there: those not found stay 0, so callers check the fields they need.
bool read_boot_tables(uint32_t tree, boot_tables *tables)
{
    *tables = boot_tables{0, 0, 0, 0};
    // The order matters: the magic is read only from a non-null, aligned address.
    if (tree == 0 || tree % 4 != 0 || be32(tree) != kTreeMagic)
        return false;
    // Header bytes 12 and 8 hold the offsets of the strings block and the structure block.
    const uint32_t strings = tree + be32(tree + 12);
    uint32_t p = tree + be32(tree + 8);
    int depth = 0;
    bool in_chosen = false;
    for (;;) {
        const uint32_t token = be32(p);
        p += 4;
        if (token == kBeginNode) {
            const char *name = reinterpret_cast<const char *>(p);
            ++depth;
            // The root is depth 1, so only its direct children are compared, and each new child
            // sets the flag afresh.
            if (depth == 2)
                in_chosen = same_text(name, "chosen");
            // Skips the name, its terminator and the padding: "chosen" takes 7 bytes, padded to 8.
            p += align4(text_length(name) + 1);
        } else if (token == kEndNode) {
            if (depth == 2 && in_chosen)
                return true;
            --depth;
        } else if (token == kProp) {
            // A property is its length, the offset of its name in the strings block, then the
            // value.
            const uint32_t length = be32(p);
            const char *name = reinterpret_cast<const char *>(strings + be32(p + 4));
            const uint32_t value = p + 8;
            // in_chosen stays set inside subnodes of the node, so the depth is tested as well.
            if (in_chosen && depth == 2) {
                if (same_text(name, "orvex,uefi-system-table"))
                    tables->system_table = be_value(value, length);
                else if (same_text(name, "orvex,uefi-mmap-start"))
                    tables->mmap_start = be_value(value, length);
                else if (same_text(name, "orvex,uefi-mmap-size"))
                    tables->mmap_size = be_value(value, length);
                else if (same_text(name, "orvex,uefi-mmap-desc-size"))
                    tables->mmap_desc_size = be_value(value, length);
            }
            p = value + align4(length);
        } else if (token != kNop) {
            return true;  // FDT_END or anything unknown ends the walk
        }
    }
}

uint32_t physical_address(const boot_tables &tables, uint64_t address)
{
    if (tables.mmap_desc_size != 0) {
        // Steps by the map's own descriptor size, which UEFI allows to be larger than the
        // structure, and stops before a partial entry.
        for (uint32_t offset = 0; offset + tables.mmap_desc_size <= tables.mmap_size;
             offset += tables.mmap_desc_size) {
            const auto *d =
                reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(tables.mmap_start + offset);
            if ((d->Attribute & EFI_MEMORY_RUNTIME) == 0 || d->VirtualStart == d->PhysicalStart)
                continue;
            // Subtracting first avoids overflow at the end of a range. With VirtualStart
            // 0x40000000, PhysicalStart 0x80000000 and 2 pages, address 0x40001010 has offset
            // 0x1010, below 0x2000, and gives 0x80001010.
            if (address >= d->VirtualStart && address - d->VirtualStart < d->NumberOfPages * 4096)
                return static_cast<uint32_t>(address - d->VirtualStart + d->PhysicalStart);
        }
    }
    // An address in no remapped runtime range comes back unchanged, cut to 32 bits.
    return static_cast<uint32_t>(address);
}

uint32_t find_configuration_table(const boot_tables &tables, const EFI_GUID &guid)
{
    if (tables.system_table == 0)
        return 0;
    const auto *st = reinterpret_cast<const EFI_SYSTEM_TABLE *>(tables.system_table);
    // Both the array pointer and each entry's table pointer may be virtual, so both are
    // translated; the system table's own address is used as it stands.
    const auto *entries = reinterpret_cast<const EFI_CONFIGURATION_TABLE *>(
        physical_address(tables, reinterpret_cast<uint32_t>(st->ConfigurationTable)));
    for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
        if (same_guid(entries[i].VendorGuid, guid))
            return physical_address(tables, reinterpret_cast<uint32_t>(entries[i].VendorTable));
    }
    return 0;
}
