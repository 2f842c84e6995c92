// The digest as text, whichever library made it.
#include "Sha256.h"

namespace qx715 {

std::string Sha256Hex(const std::uint8_t *bytes, std::size_t length) {
    TSha256 hash;
    hash.Update(bytes, length);
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : hash.Final()) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

} // namespace qx715
