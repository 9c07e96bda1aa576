// On request, a range of memory goes to the host file "kernel-memory.bin":
// the host names it in the tree's "/chosen" as "orvex-test,dump-memory" =
// <address size>, to look at what the boot image left behind (its GOT after
// the fix-up). Without the property nothing happens.
#include "boot_info.h"

#include "report.h"
#include "semihosting.h"
#include "tests/system/firmware_kernel/tree_lookup.h"

namespace {

constexpr uint32_t kLargestDump = 64u << 10;

}  // namespace

bool dump_requested_memory(uint32_t tree)
{
    tree_property request;
    if (!is_device_tree(tree) ||
        !property_of_node(reinterpret_cast<const void *>(tree), "chosen",
                          "orvex-test,dump-memory", &request))
        return true;
    if (request.length != 8) {
        report_text("memory_dump", "none (request is not <address size>)");
        return false;
    }
    const uint32_t address = static_cast<uint32_t>(tree_cells(request.value, 1));
    const uint32_t size = static_cast<uint32_t>(tree_cells(request.value + 4, 1));
    if (size > kLargestDump ||
        !semihost_write_file("kernel-memory.bin", reinterpret_cast<const void *>(address), size)) {
        report_text("memory_dump", "none (too large or host write failed)");
        return false;
    }
    report_text("memory_dump", "kernel-memory.bin");
    return true;
}
