// Fuzzes the integer text reader of the settings ("BAUDRATE") and the download list against a
// reference built on std::from_chars, and checks that a value written back in decimal reads
// the same.
//
// Input: the text, as raw bytes.
#include "FuzzInput.h"
#include "link/protocol/CommExceptions.h"
#include "link/protocol/IntText.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace qx715;
using namespace qx715::fuzz;

namespace {

// An optional sign, then decimal digits in the signed 32-bit range, or hexadecimal digits
// after "$" or "0x" that give any 32-bit pattern (the sign negates it).
std::optional<std::int32_t> Reference(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    const std::string_view digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (text.empty() || text.find_first_not_of(digits) != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value, base).ec != std::errc())
        return std::nullopt;
    if (base == 16) {
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        const auto bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    if (value > 0x80000000u || (!negative && value == 0x80000000u))
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                              : static_cast<std::int64_t>(value));
}

std::string Show(std::optional<std::int32_t> v) {
    return v ? std::to_string(*v) : "nothing";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::optional<std::int32_t> got = ParseIntText(text);
    const std::optional<std::int32_t> want = Reference(text);
    Expect(got == want, "value", Show(got) + " instead of " + Show(want));
    if (got)
        Expect(ParseIntText(std::to_string(*got)) == got, "decimal written back reads the same");

    try {
        const std::int32_t v = StrToInt(text);
        Expect(got && v == *got, "StrToInt agrees with ParseIntText");
    } catch (const Exception &e) {
        Expect(!got, "StrToInt throws only for no integer");
        // what() ends at a NUL of the text.
        const std::string message = "'" + text + "' is not a valid integer value";
        Expect(e.what() == message.substr(0, message.find('\0')), "StrToInt message");
    }
    return 0;
}
