// Just enough of a flattened device-tree reader for the probe kernels:
// properties by node name or by a node's compatible string.
#pragma once

#include <stdint.h>

struct tree_property {
    const uint8_t *value;
    uint32_t length;
};

// Property prop of the first node named node (unit address included).
bool property_of_node(const void *tree, const char *node, const char *prop, tree_property *out);

// Property prop of the first node whose "compatible" list holds compatible.
bool property_of_compatible(const void *tree, const char *compatible, const char *prop,
                            tree_property *out);

// A big-endian value of cells 32-bit cells (1 or 2).
uint64_t tree_cells(const uint8_t *value, uint32_t cells);
