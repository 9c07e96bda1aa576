// Device trees that dtc compiled from fixtures/*.dts when the tests were built.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The blob of fixtures/<name>.dts, in 8-byte aligned storage as a bootloader
// passes it.
inline std::vector<uint64_t> load_tree(const std::string &name)
{
    const std::string path = std::string(FIXTURE_DIR) + "/memory_start/" + name + ".dtb";
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(bytes.empty()) << "no fixture " << path;
    std::vector<uint64_t> tree((bytes.size() + 7) / 8);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char *>(tree.data()));
    return tree;
}
