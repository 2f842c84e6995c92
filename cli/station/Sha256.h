// SHA-256, for the station log's identity of the file a job sent (the image's word sum is 0 for
// every valid image, so it tells images apart not at all).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx715::cli {

class TSha256 {
public:
    TSha256();
    void Update(const std::uint8_t *bytes, std::size_t length);
    // The digest of everything given; the object is spent afterwards.
    std::array<std::uint8_t, 32> Final();

private:
    void Block(const std::uint8_t *block);

    std::array<std::uint32_t, 8> FState;
    std::array<std::uint8_t, 64> FBuffer{};
    std::size_t FBuffered = 0;
    std::uint64_t FLength = 0; // bytes so far
};

// The digest of bytes as 64 lower-case hex digits.
std::string Sha256Hex(const std::uint8_t *bytes, std::size_t length);

} // namespace qx715::cli
