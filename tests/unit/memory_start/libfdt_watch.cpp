// Forwards each wrapped libfdt routine to the real one, noting a tree that is
// not 8-byte aligned.
#include "libfdt_watch.h"

#include <cstdint>

namespace {

// Sticky: one misaligned tree sets it, and aligned trees seen later leave it set until
// reset_libfdt_watch clears it.
bool misaligned_seen;

void note(const void *tree)
{
    // A tree placed 4 bytes into 8-byte aligned storage leaves remainder 4 and is noted.
    if (reinterpret_cast<uintptr_t>(tree) % 8 != 0)
        misaligned_seen = true;
}

}  // namespace

bool libfdt_saw_misaligned_tree()
{
    return misaligned_seen;
}

void reset_libfdt_watch()
{
    misaligned_seen = false;
}

extern "C" {

// The linker's --wrap binds these names to libfdt's own routines and sends outside calls to the
// __wrap_ versions; C linkage keeps the symbol names unmangled so that they match.
int __real_fdt_path_offset(const void *fdt, const char *path);
const void *__real_fdt_getprop(const void *fdt, int node, const char *name, int *length);
int __real_fdt_next_node(const void *fdt, int offset, int *depth);

int __wrap_fdt_path_offset(const void *fdt, const char *path)
{
    note(fdt);
    return __real_fdt_path_offset(fdt, path);
}

const void *__wrap_fdt_getprop(const void *fdt, int node, const char *name, int *length)
{
    note(fdt);
    return __real_fdt_getprop(fdt, node, name, length);
}

int __wrap_fdt_next_node(const void *fdt, int offset, int *depth)
{
    // Noted before forwarding, so the record does not depend on what libfdt makes of the tree.
    note(fdt);
    return __real_fdt_next_node(fdt, offset, depth);
}

}
