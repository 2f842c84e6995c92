// The next free log name.
#include "station/record/FreeLogName.h"

#include <filesystem>

namespace qx715 {

std::string FreeLogName(const std::string &path,
                        const std::function<bool(const std::string &)> &taken) {
    const auto exists = [&](const std::string &name) {
        if (taken)
            return taken(name);
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::u8path(name), ec);
    };
    // The extension is what follows the last dot of the file's own name.
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A name that starts with its only dot (".csv") has none.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    for (int n = 2;; ++n) {
        std::string name = stem;
        name.append("-").append(std::to_string(n)).append(extension);
        if (!exists(name))
            return name;
    }
}

} // namespace qx715
