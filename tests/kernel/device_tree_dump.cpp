// A device tree at r2 goes to the host file "kernel-dtb.bin", its whole
// totalsize, so that the host can compare it byte for byte.
#include "boot_info.h"

#include "report.h"
#include "semihosting.h"

namespace {

constexpr uint32_t kTreeMagic = 0xd00dfeed;
constexpr uint32_t kLargestTree = 16u << 20;

uint32_t big_endian_word(uint32_t address)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(address);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

bool is_device_tree(uint32_t address)
{
    return address != 0 && address % 4 == 0 && big_endian_word(address) == kTreeMagic;
}

bool report_device_tree(uint32_t address)
{
    const uint32_t size = big_endian_word(address + 4);
    report_hex("dtb_size", size);
    if (size < 40 || size > kLargestTree) {
        report_text("dtb_file", "none (implausible size)");
        return false;
    }
    if (!semihost_write_file("kernel-dtb.bin", reinterpret_cast<const void *>(address), size)) {
        report_text("dtb_file", "none (host write failed)");
        return false;
    }
    report_text("dtb_file", "kernel-dtb.bin");
    return true;
}
