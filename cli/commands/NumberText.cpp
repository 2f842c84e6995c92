// Number texts of the command line; a sign or an overflow is never read as a large value.
#include "cli/commands/NumberText.h"

#include "link/protocol/DigitText.h"

#include <cstdio>
#include <string_view>

namespace qx715::cli {

std::optional<std::uint64_t> ParseCount(const std::string &text, std::uint64_t max) {
    std::size_t i = 0;
    int base = 10;
    if (text.rfind('$', 0) == 0) {
        base = 16;
        i = 1;
    } else if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        base = 16;
        i = 2;
    }
    return ParseDigits(std::string_view(text).substr(i), base, max);
}

} // namespace qx715::cli
