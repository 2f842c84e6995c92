// Trace file naming and the staging folder that lets a trace carry any name.
#include "TracePlace.h"

#include <filesystem>
#include <random>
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

std::string WithSeparator(const fs::path &folder) {
    std::string text = TextOf(folder);
    if (text.empty() || text.back() != fs::path::preferred_separator) text += fs::path::preferred_separator;
    return text;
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

TTracePlace::TTracePlace(const std::string &finalPath) : FFinalPath(finalPath) {
    const fs::path final = PathOf(finalPath);
    const fs::path folder = FolderOf(final);
    if (final.filename() == ENGINE_TRACE_NAME) {
        FExeDir = WithSeparator(folder);
        return;
    }
    // A staging folder on the same file system, so the final move is a plain rename.
    std::random_device rd;
    std::error_code ec;
    for (int i = 0; i < 8; ++i) {
        const fs::path candidate = folder / (".qx715-trace-" + std::to_string(rd()));
        if (fs::create_directory(candidate, ec)) {
            FStaging = TextOf(candidate);
            break;
        }
    }
    // Without a staging folder the engine's save fails and says so; the job still runs.
    FExeDir = WithSeparator(FStaging.empty() ? folder / ".qx715-trace-unavailable" : PathOf(FStaging));
}

TTracePlace::~TTracePlace() {
    if (FStaging.empty()) return;
    std::error_code ec;
    fs::remove_all(PathOf(FStaging), ec);
}

std::string TTracePlace::Finish() {
    if (FStaging.empty()) return {};
    const fs::path written = PathOf(FStaging) / ENGINE_TRACE_NAME;
    std::error_code ec;
    if (!fs::exists(written, ec)) return {}; // the engine already reported why it wrote none
    fs::rename(written, PathOf(FFinalPath), ec);
    if (ec) return "cannot move the trace to " + FFinalPath + ": " + ec.message();
    return {};
}

} // namespace qx715::cli
