// Integer text parsing.
#include "link/protocol/IntText.h"

#include "link/protocol/CommExceptions.h"
#include "link/protocol/DigitText.h"

#include <string>

namespace qx715 {

std::optional<std::int32_t> ParseIntText(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        // A prefix with nothing behind it, such as "$" or "0x", leaves no digits, and ParseDigits
        // refuses that. A lone "0" fails the two-character test below and stays decimal.
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    const std::optional<std::uint64_t> digits = ParseDigits(text.substr(i), base, 0xFFFFFFFFull);
    if (!digits)
        return std::nullopt;
    const std::uint64_t value = *digits;
    // Hexadecimal texts cover the whole 32-bit pattern ($FFFFFFFF is -1); decimal ones the
    // signed range.
    if (base == 16) {
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        // The negation is done unsigned, where it wraps: -$FFFFFFFF gives 1, and -$80000000 stays
        // the lowest value without a signed overflow.
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
    }
    if (negative) {
        // The negative range reaches one further than the positive: -2147483648 passes here, while
        // 2147483648 without a sign is refused below. The 64-bit negation can hold that magnitude.
        if (value > 0x80000000ull)
            return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > 0x7FFFFFFFull)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(std::string_view text) {
    if (auto v = ParseIntText(text))
        return *v;
    throw Exception("'" + std::string(text) + "' is not a valid integer value");
}

} // namespace qx715
