// The digits of a number text, read by the standard library's own parser: the one digit loop
// behind the integer texts of the settings, the download list and the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qx715 {

// The value of digits in base (10 or 16, either letter case) when it is at most max; nothing
// when digits is empty, holds anything but digits of that base (no sign, prefix or space), or
// is larger than max.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, std::uint64_t max);

} // namespace qx715
