// Integer texts as the settings and the download list write them: an optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qx715 {

// The 32-bit value of text, or nothing when it is no integer or does not fit.
std::optional<std::int32_t> ParseIntText(std::string_view text);

// As ParseIntText; throws Exception "'TEXT' is not a valid integer value" when it is none.
std::int32_t StrToInt(std::string_view text);

} // namespace qx715
