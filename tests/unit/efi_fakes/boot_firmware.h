// A fake firmware on which a normal boot of the EFI stub succeeds: a memory
// map with the image (its pages end at SizeOfImage, which covers the
// decompressor heap), free pages after it, runtime regions and 96 MiB of
// real conventional memory; the loaded-image protocol with load options; a
// firmware device tree. Tests change any part of it before boot().
#pragma once

#include <string>
#include <vector>

#include "image_layout.h"
#include "tests/unit/efi_fakes/fake_image.h"
#include "tests/unit/fake_firmware/fake_boot_services.h"
#include "uefi/loaded_image.h"

// Puts every global of the EFI stub back to its value in the image, and the
// fake kernel footprint to its default.
void reset_stub_globals();

// The stub's globals as reset_stub_globals() leaves them, on a fresh fake
// firmware with the boot services of fake_boot_services.h.
EFI_SYSTEM_TABLE *reset_stub_and_boot_services();

class BootFirmware {
public:
    static constexpr UINT64 kImageBase = 0x01000000;
    // The image's stack_top and the heap's end above it; SizeOfImage is
    // that end rounded up to 0x200, the firmware's pages end on the next
    // page boundary.
    static constexpr UINT64 kStackTop = kImageBase + 0x16618;
    static constexpr UINT64 kHeapEnd = kStackTop + DECOMPRESSOR_HEAP_SIZE;
    static constexpr UINT64 kSizeOfImage = (kHeapEnd - kImageBase + 0x1ff) & ~0x1ffull;
    static constexpr UINT64 kImagePages = (kSizeOfImage + 0xfff) / 0x1000;
    static constexpr UINT64 kImageEnd = kImageBase + kImagePages * 0x1000;
    static constexpr UINT64 kPagesAfterImage = 32;
    static constexpr UINT64 kRuntimeCode = 0x02000000; // 4 MiB
    static constexpr UINT64 kRuntimeData = 0x02403000; // 5 pages
    static constexpr UINT64 kArenaBytes = 96ull << 20;

    // Resets the fake firmware and the stub's globals and builds the
    // standard firmware with these load options.
    void set_up(const std::u16string &options = u"console=ttyAMA0 root=/dev/vda");

    EntryResult boot();

    EFI_SYSTEM_TABLE *st = nullptr;
    EFI_LOADED_IMAGE_PROTOCOL loaded_image{};
    std::u16string options;
    std::vector<uint8_t> firmware_tree;
    UINT64 arena = 0;
    char image_handle = 0;
};
