// Walks the structure block of a flattened device tree: a node's
// properties come before its subnodes, so each node is judged when its
// first subnode or its end is reached.
#include "tests/system/firmware_kernel/tree_lookup.h"

#include "tests/system/firmware_kernel/byte_order.h"

namespace {

// Answers both public lookups with one forward pass over the token stream in find, which differs
// only in how a node is matched. The result points into the tree itself, so the tree must stay in
// place while it is used.
constexpr uint32_t kBeginNode = 1, kEndNode = 2, kProp = 3, kNop = 4, kEnd = 9;

bool same(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    // Equal only if both strings ended together, so a prefix such as "reg" does not match
    // "reg-names".
    return *a == *b;
}

uint32_t length_of(const char *s)
{
    uint32_t n = 0;
    while (s[n])
        n++;
    return n;
}

// True when the NUL-separated list holds entry.
bool list_holds(const uint8_t *list, uint32_t length, const char *entry)
{
    for (uint32_t at = 0; at < length;) {
        const char *item = reinterpret_cast<const char *>(list + at);
        if (same(item, entry))
            return true;
        // The extra 1 steps over the NUL: in a list of "ab" and "c", the items start at 0 and 3.
        at += length_of(item) + 1;
    }
    return false;
}

// Each caller sets one of node and compatible and leaves the other null, which turns that test
// off.
struct Wanted {
    const char *node;       // match by name, or
    const char *compatible; // by compatible string
    const char *prop;
};

bool find(const void *tree, const Wanted &wanted, tree_property *out)
{
    const auto *base = static_cast<const uint8_t *>(tree);
    const uint8_t *p = base + be32(base + 8);
    const char *strings = reinterpret_cast<const char *>(base + be32(base + 12));

    bool node_matches = false, have_prop = false;
    tree_property found{};
    for (;;) {
        const uint32_t token = be32(p);
        p += 4;
        if (token == kBeginNode || token == kEndNode || token == kEnd) {
            // A node that matches but lacks the property does not end the search; the flags are
            // cleared and later nodes are tried.
            if (node_matches && have_prop) {
                *out = found;
                return true;
            }
            node_matches = have_prop = false;
            if (token == kEnd)
                return false;
            if (token == kBeginNode) {
                const char *name = reinterpret_cast<const char *>(p);
                node_matches = wanted.node != nullptr && same(name, wanted.node);
                // Skips the name with its NUL, padded to 4 bytes: "chosen" has 6 characters and
                // takes 8 bytes, the root's empty name 4.
                p += (length_of(name) + 4) & ~3u;
            }
        } else if (token == kProp) {
            const uint32_t length = be32(p);
            const char *name = strings + be32(p + 4);
            const uint8_t *value = p + 8;
            if (same(name, wanted.prop)) {
                found = tree_property{value, length};
                have_prop = true;
            }
            // Kept apart from have_prop because "compatible" may come before or after the wanted
            // property.
            if (wanted.compatible != nullptr && same(name, "compatible") &&
                list_holds(value, length, wanted.compatible))
                node_matches = true;
            // Skips the length and name-offset words and the padded value: a 5-byte value advances
            // p by 16.
            p += 8 + ((length + 3) & ~3u);
        } else if (token != kNop) {
            // An unknown token has no known size, so the walk cannot go on.
            return false;
        }
    }
}

}  // namespace

bool property_of_node(const void *tree, const char *node, const char *prop, tree_property *out)
{
    return find(tree, Wanted{node, nullptr, prop}, out);
}

bool property_of_compatible(const void *tree, const char *compatible, const char *prop,
                            tree_property *out)
{
    return find(tree, Wanted{nullptr, compatible, prop}, out);
}

uint64_t tree_cells(const uint8_t *value, uint32_t cells)
{
    return cells == 2 ? uint64_t(be32(value)) << 32 | be32(value + 4) : be32(value);
}
