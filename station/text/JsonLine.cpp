// JSON lines with every control character escaped.
#include "station/text/JsonLine.h"

#include <cstdio>

namespace qx715 {

std::string JsonLine(const nlohmann::json &object) {
    // Engine texts come from the platform too; a stray byte must not end the log.
    const std::string dumped =
        object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // In valid UTF-8, C2 followed by 80..9F is exactly U+0080..U+009F, and outside strings the
    // text is ASCII: the pair can be replaced wherever it stands.
    std::string line;
    line.reserve(dumped.size());
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto next = i + 1 < dumped.size() ? static_cast<unsigned char>(dumped[i + 1]) : 0u;
        if (static_cast<unsigned char>(dumped[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", next);
            line += escaped;
            ++i;
        } else {
            line += dumped[i];
        }
    }
    return line;
}

} // namespace qx715
