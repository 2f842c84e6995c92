// The digit loop shared by the integer texts.
#include "link/protocol/DigitText.h"

#include <charconv>
#include <system_error>

namespace qx715 {

std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, std::uint64_t max) {
    // An unsigned target takes no sign, and from_chars never takes a prefix or white space;
    // too many digits for 64 bits are out of range.
    std::uint64_t value = 0;
    const char *end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (error != std::errc() || stop != end || value > max)
        return std::nullopt;
    return value;
}

} // namespace qx715
