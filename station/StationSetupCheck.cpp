// The checks of the station's places.
#include "station/StationSetupCheck.h"

#include "link/trace/RunOwner.h"
#include "station/platform/Sha256.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qx715 {

namespace fs = std::filesystem;

// Checks the places a station will use before a run and returns a typed problem, or nothing when
// the place will do. The log check leaves an opened log with the caller, while the trace check
// makes its folder and then has FolderWriteProblem try a real file in it. SetStationFile stands
// apart: it fills the setup's file fields from bytes already in memory.
std::optional<TSetupProblem> WatchFolderProblem(const std::string &folder) {
    std::error_code ec;
    // A path that is not there, or whose status cannot be read, does not count as existing, so
    // only something known to be no folder is refused.
    if (const auto watched = fs::status(fs::u8path(folder), ec);
        !folder.empty() && fs::exists(watched) && !fs::is_directory(watched))
        return SetupProblem(TSetupProblemKind::spWatchNotFolder, folder, "not a folder");
    return std::nullopt;
}

bool WatchFolderPresent(const std::string &folder) {
    std::error_code ec;
    // A failed look also gives false, so a folder that cannot be examined counts as absent.
    return fs::is_directory(fs::u8path(folder), ec);
}

std::optional<TSetupProblem> StationLogProblem(const std::string &path,
                                               std::optional<TStationLog> &log) {
    // Tested before log is touched, so a refused name leaves the caller's log as it was.
    if (!StationLogFormatFor(path))
        return SetupProblem(TSetupProblemKind::spLogFormat, path,
                            "name a .csv file, or .jsonl / .ndjson for JSON Lines");
    log.emplace(path);
    if (auto problem = log->Open()) {
        // Open needs the object in place first; the reset keeps a log that failed to open from
        // reaching the caller.
        log.reset();
        return problem;
    }
    return std::nullopt;
}

TAppendProblem FolderWriteProblem(const std::string &folder) {
    // Permissions alone do not tell (root, a read-only mount, a folder of /proc): a file tells.
    const fs::path probe =
        fs::u8path(folder) / (".qx715-write-test-" + std::to_string(CurrentProcessId()));
    // The stream reports only that it failed, so errno is cleared first: an older error would
    // otherwise be given as the reason.
    errno = 0;
    // The temporary stream closes at the end of this condition, so the file is no longer open when
    // it is removed below.
    if (!std::ofstream(probe, std::ios::binary)) {
        const int error = errno;
        if (error == 0)
            return {"a file cannot be created there"};
        return {std::strerror(error), std::error_code(error, std::generic_category())};
    }
    std::error_code ec;
    // A failed removal is ignored, since making the file has already answered the question.
    fs::remove(probe, ec);
    return {};
}

std::optional<TSetupProblem> TraceFolderProblem(const std::string &folder) {
    const fs::path path = fs::u8path(folder);
    std::error_code ec;
    if (fs::exists(path, ec) && !fs::is_directory(path, ec))
        return SetupProblem(TSetupProblemKind::spTraceNotFolder, folder, "not a folder");
    if (!fs::exists(path, ec) && !fs::create_directories(path, ec))
        return SetupProblem(TSetupProblemKind::spTraceUnusable, folder, ec.message(), ec);
    if (const TAppendProblem problem = FolderWriteProblem(folder); !problem.empty())
        return SetupProblem(TSetupProblemKind::spTraceUnusable, folder,
                            "the jobs' traces cannot be written there: " + problem.Text,
                            problem.Cause);
    return std::nullopt;
}

void SetStationFile(TStationSetup &setup, const std::string &name,
                    const std::vector<std::uint8_t> &bytes) {
    setup.FileName = name;
    setup.FileSize = bytes.size();
    setup.FileSha256 = Sha256Hex(bytes.data(), bytes.size());
}

} // namespace qx715
