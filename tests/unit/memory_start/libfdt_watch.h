// Watches the trees handed to the libfdt routines that the memory-start
// choice calls (the test program is linked with --wrap for each of them).
#pragma once

// Whether any of them was handed a tree that is not 8-byte aligned since the
// last reset.
bool libfdt_saw_misaligned_tree();
void reset_libfdt_watch();
