// Trace file naming.
#include "TracePlace.h"

#include <filesystem>
#include <system_error>

namespace qx715::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char *ENGINE_TRACE_NAME = "debug.log";

// Paths cross this file as UTF-8 text; fs::path's own narrow conversion would read them in the
// C library's code page on Windows and miss every file with a Chinese name.
fs::path PathOf(const std::string &text) { return fs::u8path(text); }

std::string TextOf(const fs::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path FolderOf(const fs::path &path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

} // namespace

std::string TracePathFor(const std::string &traceOption, bool severalPorts,
                         const std::string &deviceName) {
    if (!severalPorts) return traceOption.empty() ? ENGINE_TRACE_NAME : traceOption;
    fs::path folder = ".";
    if (!traceOption.empty()) {
        std::error_code ec;
        const fs::path option = PathOf(traceOption);
        folder = fs::is_directory(option, ec) ? option : FolderOf(option);
    }
    return TextOf(folder / PathOf("debug-" + deviceName + ".log"));
}

std::string TraceFolderProblem(const std::string &path) {
    std::error_code ec;
    const fs::path folder = FolderOf(PathOf(path));
    if (!fs::is_directory(folder, ec)) return "the folder " + TextOf(folder) + " does not exist";
    if (fs::is_directory(PathOf(path), ec)) return path + " is a folder";
    return {};
}

} // namespace qx715::cli
