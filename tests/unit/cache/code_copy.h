// A copy of an image routine, up to and including its one plain return
// (mov pc, lr), in a page of its own mapped at a chosen address: the
// routines must run wherever the image was loaded, and some read memory
// relative to where they run.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

class CodeCopy {
public:
    // The copy starts at the page's start, or ends at its end (at_end).
    CodeCopy(uint32_t page, const void* routine, bool at_end = false) : page_(page) {
        void* p = mmap(reinterpret_cast<void*>(page_), kPage, PROT_READ | PROT_WRITE | PROT_EXEC,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        mapped_ = p == reinterpret_cast<void*>(page_);
        if (!mapped_) return;
        const uint32_t* from = static_cast<const uint32_t*>(routine);
        size_t words = 0;
        while (words < kPage / 4 && from[words++] != kReturn) {
        }
        start_ = at_end ? page_ + kPage - 4 * words : page_;
        uint32_t* to = reinterpret_cast<uint32_t*>(start_);
        for (size_t i = 0; i < words; ++i) to[i] = from[i];
        __builtin___clear_cache(static_cast<char*>(p), static_cast<char*>(p) + kPage);
        end_ = start_ + 4 * words;
    }
    ~CodeCopy() {
        if (mapped_) munmap(reinterpret_cast<void*>(page_), kPage);
    }
    CodeCopy(const CodeCopy&) = delete;
    CodeCopy& operator=(const CodeCopy&) = delete;

    bool mapped() const { return mapped_; }
    const void* entry() const { return reinterpret_cast<const void*>(uintptr_t{start_}); }
    uint32_t start() const { return start_; }
    uint32_t end() const { return end_; }

    static constexpr uint32_t kPage = 0x1000;

private:
    static constexpr uint32_t kReturn = 0xe1a0f00e;  // mov pc, lr
    uint32_t page_;
    uint32_t start_ = 0, end_ = 0;
    bool mapped_ = false;
};
