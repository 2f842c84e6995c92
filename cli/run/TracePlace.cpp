// Trace file naming and the checks of a trace target.
#include "cli/run/TracePlace.h"

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qx715::cli {

namespace fs = std::filesystem;

namespace {

// Picks the path of a job's trace, then finds out before the job whether it can be written there.
// TracePathFor only computes a name and creates nothing; TraceTargetProblem takes the same option
// with that name and returns the first obstacle, or an empty string. Both ask NamesFolder whether
// the option means a folder, so they agree as long as the disk does not change between the two
// calls.
constexpr const char *ENGINE_TRACE_NAME = "debug.log";

// Paths cross this file as UTF-8 text; fs::path's own narrow conversion would read them in the
// C library's code page on Windows and miss every file with a Chinese name.
fs::path PathOf(const std::string &text) {
    return fs::u8path(text);
}

std::string TextOf(const fs::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A bare file name has no parent, so "." stands in and the folder checks get a real path:
// "debug.log" gives ".", "logs/a.log" gives "logs".
fs::path FolderOf(const fs::path &path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

bool EndsInSeparator(const std::string &text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// A trailing separator decides without looking at the disk. Otherwise only an existing directory
// counts, and a failed lookup means a file.
bool NamesFolder(const std::string &option) {
    std::error_code ec;
    return EndsInSeparator(option) || fs::is_directory(PathOf(option), ec);
}

bool FolderWritable(const fs::path &folder) {
#ifdef _WIN32
    (void)folder;
    return true; // Windows has no cheap test; a refusal shows when the job saves the trace
#else
    // Creating a file needs search permission on the folder as well as write permission.
    return access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

} // namespace

std::string TracePathFor(const std::string &traceOption, bool severalPorts,
                         const std::string &deviceName) {
    const fs::path name = PathOf("debug-" + deviceName + ".log");
    if (traceOption.empty())
        return severalPorts ? TextOf(fs::path(".") / name) : ENGINE_TRACE_NAME;
    if (NamesFolder(traceOption))
        return TextOf(PathOf(traceOption) / name);
    if (!severalPorts)
        return traceOption;
    // Several ports cannot share one file, so only its folder is kept: "logs/run.log" and device
    // ttyUSB0 give "logs/debug-ttyUSB0.log".
    return TextOf(FolderOf(PathOf(traceOption)) / name);
}

std::string TraceTargetProblem(const std::string &traceOption, const std::string &path) {
    std::error_code ec;
    const std::string where = traceOption.empty() ? path : "--trace " + traceOption;
    const std::string fix = traceOption.empty()
                                ? "; name another place with --trace FILE or --trace FOLDER/"
                                : "; name a file, or a folder for debug-<device>.log";
    // The option is checked apart from path, because with several ports path is a neighbour of the
    // named file and would not show that the option itself is a device or a pipe.
    if (!traceOption.empty() && !EndsInSeparator(traceOption)) {
        const fs::file_status given = fs::status(PathOf(traceOption), ec);
        if (fs::exists(given) && !fs::is_regular_file(given) && !fs::is_directory(given))
            return where + ": not a regular file or a folder" + fix;
    }
    const fs::path folder = FolderOf(PathOf(path));
    if (!fs::exists(folder, ec)) {
        // Only a folder written with a trailing separator is created here. The missing parent of a
        // file name is reported, so a mistyped path makes no new folders.
        if (!NamesFolder(traceOption))
            return where + ": the folder " + TextOf(folder) + " does not exist" + fix;
        fs::create_directories(folder, ec);
        if (ec)
            return where + ": cannot create the folder " + TextOf(folder) + ": " + ec.message();
    }
    if (!fs::is_directory(folder, ec))
        return where + ": " + TextOf(folder) + " is not a folder" + fix;
    if (!FolderWritable(folder))
        return where + ": cannot write in the folder " + TextOf(folder) + fix;
    // A target that does not exist yet passes both checks below and is accepted as a new file.
    const fs::file_status target = fs::status(PathOf(path), ec);
    if (fs::is_directory(target)) {
        if (traceOption.empty())
            return path + " in the current folder is a folder, where the trace goes by default" +
                   fix;
        return where + ": " + path + " is a folder" + fix;
    }
    if (fs::exists(target) && !fs::is_regular_file(target))
        return where + ": " + path + " is not a regular file" + fix;
    return {};
}

} // namespace qx715::cli
