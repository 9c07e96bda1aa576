// What the boot-media tests share: a fresh fake firmware with real memory
// behind its conventional region, and test data.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/unit/fake_firmware/fake_boot_media.h"

class BootMedia {
public:
    static constexpr UINT64 kArenaBytes = 16ull << 20;

    // Resets the fake firmware (boot media included) and the message
    // threshold; the memory map holds one conventional region of real
    // memory at arena.
    void set_up();

    UINT64 arena = 0;
};

// What a load returns: its status and the address and size it wrote,
// kUntouched where it wrote nothing.
constexpr uint32_t kUntouched = 0xdeadbeef;
struct LoadResult {
    EFI_STATUS status;
    uint32_t addr = kUntouched;
    uint32_t size = kUntouched;
};

// The vendor media node with the initrd GUID and the end node, byte for
// byte, as an initrd provider carries it.
extern const std::vector<uint8_t> kInitrdMediaPath;

// n bytes of a pattern that differs with seed.
std::vector<uint8_t> pattern(size_t n, uint8_t seed);

// True when no page allocation is held.
bool no_pages_held();
