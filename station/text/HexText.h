// Bytes as hex digits, the one way the station writes them: upper case for what a device said
// (the log's and the events' device_answer alike), lower case for a digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

enum class THexCase { hcUpper, hcLower };

std::string HexText(const std::uint8_t *bytes, std::size_t length,
                    THexCase letters = THexCase::hcUpper);
inline std::string HexText(const std::vector<std::uint8_t> &bytes,
                           THexCase letters = THexCase::hcUpper) {
    return HexText(bytes.data(), bytes.size(), letters);
}

} // namespace qx715
