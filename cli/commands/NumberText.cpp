// Number texts of the command line; a sign or an overflow is never read as a large value.
#include "NumberText.h"

#include <cstdio>

namespace qx715::cli {

std::optional<std::uint64_t> ParseCount(const std::string &text, std::uint64_t max) {
    std::size_t i = 0;
    unsigned base = 10;
    if (text.rfind('$', 0) == 0) {
        base = 16;
        i = 1;
    } else if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        base = 16;
        i = 2;
    }
    if (i >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        if (value > (max - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

std::string EngineHexText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "$%X", static_cast<unsigned>(value));
    return text;
}

} // namespace qx715::cli
