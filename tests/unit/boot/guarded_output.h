// An output buffer of a given size that ends where an inaccessible page
// begins, so that a write past the expected size faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

class GuardedOutput {
public:
    explicit GuardedOutput(size_t size) : size_(size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        length_ = (size + page - 1) / page * page + page;
        void *map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        EXPECT_NE(map, MAP_FAILED);
        map_ = static_cast<uint8_t *>(map);
        EXPECT_EQ(0, mprotect(map_ + length_ - page, page, PROT_NONE));
        data_ = map_ + length_ - page - size;
    }
    ~GuardedOutput() { munmap(map_, length_); }
    GuardedOutput(const GuardedOutput &) = delete;
    GuardedOutput &operator=(const GuardedOutput &) = delete;

    uint8_t *data() { return data_; }
    std::vector<uint8_t> contents() const { return std::vector<uint8_t>(data_, data_ + size_); }

private:
    size_t size_;
    size_t length_;
    uint8_t *map_;
    uint8_t *data_;
};
