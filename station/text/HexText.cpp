// Bytes as hex digits.
#include "station/text/HexText.h"

namespace qx715 {

// Writes each byte as two digits, high half first and without separators, so 0x5A becomes "5A";
// length 0 gives an empty text.
std::string HexText(const std::uint8_t *bytes, std::size_t length, THexCase letters) {
    const char *digits = letters == THexCase::hcUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace qx715
