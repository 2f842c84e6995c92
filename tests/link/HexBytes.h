// Hex text <-> bytes for readable test tables and failure messages.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace qx715::test {

// Hex reads blank-separated hex numbers into bytes, and ToHex writes bytes as upper-case pairs
// with single blanks, so texts that went through both compare equal whatever their spacing. A
// token that does not start as a hex number makes std::stoul throw.
inline std::vector<std::uint8_t> Hex(const std::string &text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string b;
    while (in >> b)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const std::uint8_t *bytes, std::size_t n) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += d[bytes[i] >> 4];
        s += d[bytes[i] & 15];
    }
    return s;
}

inline std::string ToHex(const std::vector<std::uint8_t> &v) {
    return ToHex(v.data(), v.size());
}

} // namespace qx715::test
