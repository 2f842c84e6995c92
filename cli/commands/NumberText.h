// Whole numbers typed on the command line: decimal, or hexadecimal after "$" or "0x".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qx715::cli {

// The value of text when it is a whole number from 0 to max; no sign, nothing around it.
std::optional<std::uint64_t> ParseCount(const std::string &text, std::uint64_t max);

} // namespace qx715::cli
