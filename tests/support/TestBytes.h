// Recognisable pseudo-random bytes for test images and data files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx715::test {

inline std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed = 1) {
    std::vector<std::uint8_t> v(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto &b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return v;
}

} // namespace qx715::test
