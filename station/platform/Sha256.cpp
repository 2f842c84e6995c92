// The digest as text, whichever library made it.
#include "station/platform/Sha256.h"

#include "station/text/HexText.h"

namespace qx715 {

std::string Sha256Hex(const std::uint8_t *bytes, std::size_t length) {
    TSha256 hash;
    hash.Update(bytes, length);
    const std::array<std::uint8_t, 32> digest = hash.Final();
    return HexText(digest.data(), digest.size(), THexCase::hcLower);
}

} // namespace qx715
