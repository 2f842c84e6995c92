// The station's plan: the job's file, its hash and the rate; then where the instruments are,
// the log and the trace folder.
#include "station/StationPlan.h"

#include "link/protocol/CommTypes.h"
#include "link/transport/PortWatch.h"
#include "station/JobFile.h"
#include "station/StationRate.h"
#include "station/StationSetupCheck.h"
#include "station/platform/Sha256.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qx715 {

namespace {

namespace fs = std::filesystem;

std::optional<TSetupProblem> FileKindProblem(const std::string &path) {
    std::error_code ec;
    // The path is UTF-8 text: on Windows fs::path would read it in another code page.
    const fs::file_status st = fs::status(fs::u8path(path), ec);
    if (st.type() == fs::file_type::not_found)
        return SetupProblem(TSetupProblemKind::spFileMissing, path, "no such file",
                            std::make_error_code(std::errc::no_such_file_or_directory));
    if (ec)
        return SetupProblem(TSetupProblemKind::spFileUnreadable, path, ec.message(), ec);
    if (st.type() == fs::file_type::directory)
        return SetupProblem(TSetupProblemKind::spFileIsFolder, path, "is a folder, not a file");
    if (st.type() != fs::file_type::regular)
        return SetupProblem(TSetupProblemKind::spFileNotRegular, path, "is not a regular file");
    return std::nullopt;
}

std::optional<TSetupProblem> ImageProblem(const std::string &path, const TImageFacts &facts) {
    if (facts.Verdict == TImageCheck::icOk)
        return std::nullopt;
    TSetupProblem problem =
        SetupProblem(TSetupProblemKind::spImageRefused, path, ImageCheckReason(facts));
    problem.Image = facts.Verdict;
    return problem;
}

// The file read whole after its checks: a program image's size and length field before the
// rest is read, its word sum after; a data file that has something to send.
std::optional<TSetupProblem> LoadFile(const TStationOrder &order,
                                      std::vector<std::uint8_t> &bytes) {
    const std::string &path = order.File;
    if (path.empty())
        return SetupProblem(TSetupProblemKind::spNoFile, path, "no file named");
    if (auto problem = FileKindProblem(path))
        return problem;
    const bool update = order.Job == JOB_UPDATE_PROGRAM;
    std::string detail;
    if (update) {
        const auto head = ExamineImageHead(path, detail);
        if (!head)
            return SetupProblem(TSetupProblemKind::spFileUnreadable, path, detail);
        if (auto problem = ImageProblem(path, *head))
            return problem;
    }
    std::error_code ec;
    if (fs::file_size(fs::u8path(path), ec) > JOB_MAX_BYTES && !ec)
        return SetupProblem(TSetupProblemKind::spFileTooLarge, path, TooLargeText());
    std::error_code cause;
    auto loaded = LoadJobFile(path, JOB_MAX_BYTES, detail, &cause);
    if (!loaded)
        return SetupProblem(TSetupProblemKind::spFileUnreadable, path, detail, cause);
    bytes = std::move(*loaded);
    if (update)
        return ImageProblem(path, ExamineImage(bytes));
    // The engine would send nothing and call it done: an instrument logged "ok" with no data.
    if (bytes.empty())
        return SetupProblem(TSetupProblemKind::spFileEmpty, path,
                            "the file is empty: there is nothing to send");
    return std::nullopt;
}

std::optional<TSetupProblem> RateProblem(const TStationOrder &order, std::int32_t &rate) {
    TStationRateCheck check = CheckStationRate(order.BaudText, order.Watch || order.SerialTargets);
    rate = check.Rate;
    switch (check.Verdict) {
    case TStationRateVerdict::srOk:
        return std::nullopt;
    case TStationRateVerdict::srNotARate:
        return SetupProblem(TSetupProblemKind::spRateUnusable, order.BaudText,
                            "expected a rate in baud, a whole number such as 57600 or 115200 (at "
                            "most " +
                                std::to_string(STATION_MAX_BAUD) + ")");
    case TStationRateVerdict::srTooSlow:
        return SetupProblem(TSetupProblemKind::spRateTooSlow, order.BaudText,
                            "too slow for the link: a block and its answer take longer than the "
                            "answer wait");
    case TStationRateVerdict::srPortCannotSet:
        break;
    }
    TSetupProblem problem =
        SetupProblem(TSetupProblemKind::spRatePortCannotSet, order.BaudText,
                     "no serial port here can be set to " + std::to_string(check.Rate) + " baud");
    problem.Rates = std::move(check.WorkingRates);
    return problem;
}

} // namespace

std::optional<std::string> ApprovedHashOf(const std::string &given) {
    if (given.size() != 64 ||
        !std::all_of(given.begin(), given.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    std::string hex = given;
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return hex;
}

std::optional<TSetupProblem> PlanStationJob(const TStationOrder &order, TStationPlan &plan) {
    TStationSetup &setup = plan.Setup;
    std::string approved;
    if (!order.ApprovedSha256.empty()) {
        const auto hex = ApprovedHashOf(order.ApprovedSha256);
        if (!hex)
            return SetupProblem(TSetupProblemKind::spHashMalformed, order.ApprovedSha256,
                                "expected 64 hexadecimal digits");
        approved = *hex;
    }
    std::vector<std::uint8_t> bytes;
    if (auto problem = LoadFile(order, bytes))
        return problem;
    SetStationFile(setup, order.File, bytes);
    // Checked on the bytes the jobs send: both jobs send these very bytes from memory.
    if (!approved.empty() && setup.FileSha256 != approved) {
        TSetupProblem problem =
            SetupProblem(TSetupProblemKind::spHashMismatch, order.File,
                         "its SHA-256 is " + setup.FileSha256 + ", not the approved " + approved);
        problem.Expected = approved;
        problem.Actual = setup.FileSha256;
        return problem;
    }
    setup.ApprovedSha256 = approved;
    if (auto problem = RateProblem(order, setup.BaudRate))
        return problem;
    const bool update = order.Job == JOB_UPDATE_PROGRAM;
    setup.JobName = update ? "update" : "download";
    plan.Request.Job = update ? JOB_UPDATE_PROGRAM : JOB_DOWNLOAD_FILES;
    if (update) {
        plan.Request.Image = std::move(bytes);
    } else {
        // The jobs send the bytes hashed here, not the file as it may be later.
        TDownloadEntry entry =
            DownloadEntryFor(order.File, order.DownloadCommand, order.DownloadBase);
        entry.Held = true;
        entry.Bytes = std::move(bytes);
        plan.Request.Entries = {std::move(entry)};
    }
    return std::nullopt;
}

std::optional<TSetupProblem> PlanStationPlaces(const TStationOrder &order, TStationPlan &plan) {
    TStationSetup &setup = plan.Setup;
    if (order.Watch && !order.Targets.empty())
        return SetupProblem(TSetupProblemKind::spPortsAndWatch, "",
                            "a watched folder takes no fixed ports");
    if (!order.Watch && order.Targets.empty())
        return SetupProblem(TSetupProblemKind::spNoPorts, "", "no port chosen");
    setup.Targets = order.Targets;
    setup.ProbeTargets = order.ProbeTargets;
    if (order.Watch) {
        setup.Folder = order.WatchFolder.empty() ? DefaultPortWatchFolder() : order.WatchFolder;
        if (auto problem = WatchFolderProblem(setup.Folder))
            return problem;
    }
    // A fixed list that is not probed names each port's trace file itself.
    if (order.Watch || order.ProbeTargets) {
        setup.TraceFolder = order.TraceFolder.empty() ? "." : order.TraceFolder;
        if (auto problem = TraceFolderProblem(setup.TraceFolder))
            return problem;
    }
    // Last: a station refused for anything else leaves no new log behind.
    if (!order.Log.empty())
        if (auto problem = StationLogProblem(order.Log, setup.Log))
            return problem;
    setup.Station = order.Station;
    setup.Max = order.Max;
    setup.IdleProbe = order.IdleProbe;
    setup.RetryBase = order.RetryBase;
    return std::nullopt;
}

std::optional<TSetupProblem> PlanStation(const TStationOrder &order, TStationPlan &plan) {
    if (auto problem = PlanStationJob(order, plan))
        return problem;
    return PlanStationPlaces(order, plan);
}

} // namespace qx715
