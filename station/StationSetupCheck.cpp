// The checks of the station's settings.
#include "station/StationSetupCheck.h"

#include "link/trace/RunOwner.h"
#include "station/Sha256.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qx715 {

namespace fs = std::filesystem;

// Answers for each setting with an empty string when it is usable, or with the words to show when
// it is not. A log that opened is left with the caller. A trace folder is first created if
// missing, then tried by FolderWriteProblem, which makes a file there and removes it.
// SetStationFile judges nothing; it fills in the setup's file fields.
std::string WatchFolderProblem(const std::string &folder) {
    std::error_code ec;
    if (const auto watched = fs::status(fs::u8path(folder), ec);
        !folder.empty() && fs::exists(watched) && !fs::is_directory(watched))
        return "not a folder";
    return {};
}

std::string StationLogProblem(const std::string &path, std::optional<TStationLog> &log) {
    if (!StationLogFormatFor(path))
        return "name a .csv file, or .jsonl / .ndjson for JSON Lines";
    log.emplace(path);
    if (std::string problem = log->Open(); !problem.empty()) {
        // Leaves the caller without a log, so a set optional means an opened one.
        log.reset();
        return problem;
    }
    return {};
}

std::string FolderWriteProblem(const std::string &folder) {
    // Permissions alone do not tell (root, a read-only mount, a folder of /proc): a file tells.
    const fs::path probe =
        fs::u8path(folder) / (".qx715-write-test-" + std::to_string(CurrentProcessId()));
    // Cleared first, since a failed stream open need not set errno and a leftover value would pass
    // for the reason.
    errno = 0;
    if (!std::ofstream(probe, std::ios::binary))
        return errno ? std::strerror(errno) : "a file cannot be created there";
    std::error_code ec;
    // The temporary stream closed at the end of the condition above, so nothing holds the file
    // now; the error code overload keeps a failed removal from throwing.
    fs::remove(probe, ec);
    return {};
}

std::string TraceFolderProblem(const std::string &folder) {
    const fs::path path = fs::u8path(folder);
    std::error_code ec;
    if (fs::exists(path, ec) && !fs::is_directory(path, ec))
        return "not a folder";
    if (!fs::exists(path, ec) && !fs::create_directories(path, ec))
        return ec.message();
    if (const std::string problem = FolderWriteProblem(folder); !problem.empty())
        return "the jobs' traces cannot be written there: " + problem;
    return {};
}

void SetStationFile(TStationSetup &setup, const std::string &name,
                    const std::vector<std::uint8_t> &bytes) {
    setup.FileName = name;
    setup.FileSize = bytes.size();
    // Size and hash come from the same bytes in memory, so they agree even if the file on disk
    // changes.
    setup.FileSha256 = Sha256Hex(bytes.data(), bytes.size());
}

} // namespace qx715
