// The station's options checked before anything is watched, its view, its cancel watch.
#include "StationStart.h"

#include "CancelWatch.h"
#include "CommandSupport.h"
#include "DisplayText.h"
#include "ExitStatus.h"
#include "JobViews.h"
#include "PortWatch.h"
#include "Sha256.h"
#include "StationRunner.h"
#include "TracePlace.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace qx715::cli {

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TStationView> MakeView(const TLinkOptions &o, TCliEnv &env, const char *jobName,
                                       const std::string &folder) {
    TJobViewOptions view;
    view.JobName = jobName;
    view.Station = true;
    view.Where = folder.empty() ? "in the registry's port list" : "in " + Printable(folder);
    const std::size_t width = env.Width;
    view.Columns = env.Columns ? env.Columns : [width] { return width; };
    if (env.Rows)
        view.Rows = env.Rows;
    if (o.Json)
        return MakeJsonView(env.Out, env.Err, view);
    if (env.OutIsTty && !o.Quiet)
        return MakeTtyView(env.Out, env.Err, view);
    return MakePlainView(env.Out, env.Err, view);
}

} // namespace

int RunStationJob(TJobRequest request, const TLinkOptions &o, TCliEnv &env, const char *jobName,
                  const std::string &file, const std::vector<std::uint8_t> &bytes,
                  std::int32_t baud) {
    if (!o.Targets.empty())
        return Usage(env, "--watch runs the job on every instrument that appears; it takes no "
                          "--port or --udp");
    TStationSetup setup;
    setup.Folder = o.WatchFolder.empty() ? DefaultPortWatchFolder() : o.WatchFolder;
    std::error_code ec;
    // A folder that is not there yet is waited for (udev makes by-id with the first adapter);
    // a file in its place never becomes one.
    if (const auto watched = fs::status(fs::u8path(setup.Folder), ec);
        !setup.Folder.empty() && fs::exists(watched) && !fs::is_directory(watched))
        return Usage(env, "--watch " + Printable(setup.Folder) +
                              ": not a folder; name the folder that holds the adapters' links "
                              "(default " +
                              DefaultPortWatchFolder() + ")");
    setup.Station = o.Station;
    setup.Max = o.Max;
    setup.IdleProbe = o.WatchIdle;
    setup.JobName = jobName;
    setup.FileName = file;
    setup.FileSize = bytes.size();
    setup.FileSha256 = Sha256Hex(bytes.data(), bytes.size());
    setup.BaudRate = baud;
    setup.RetryBase = o.RetryBase;
    if (!o.Log.empty()) {
        if (!StationLogFormatFor(o.Log))
            return Usage(env, "--log " + o.Log +
                                  ": name a .csv file, or .jsonl / .ndjson for JSON Lines");
        setup.Log.emplace(o.Log);
        // Refused now rather than found out at the first row, with instruments flashed and
        // no record of them.
        if (const std::string problem = setup.Log->Open(); !problem.empty())
            return Usage(env, "--log " + Printable(o.Log) + ": " + Printable(problem));
    }
    // Each job's trace is named after its adapter and its start, so the option names a folder.
    setup.TraceFolder = o.Trace.empty() ? "." : o.Trace;
    const fs::path traceFolder = fs::u8path(setup.TraceFolder);
    if (fs::exists(traceFolder, ec) && !fs::is_directory(traceFolder, ec))
        return Usage(env, "--trace " + o.Trace +
                              ": with --watch, name a folder for the jobs' "
                              "debug-<adapter>-<time>.log files");
    if (!fs::exists(traceFolder, ec) && !fs::create_directories(traceFolder, ec))
        return Usage(env, "--trace " + o.Trace + ": " + ec.message());
    if (const std::string problem = FolderWriteProblem(setup.TraceFolder); !problem.empty())
        return Usage(env, "--trace " + Printable(setup.TraceFolder) +
                              ": the jobs' traces cannot be written there: " + problem);

    const auto view =
        MakeView(o, env, jobName, o.WatchFolder.empty() ? setup.Folder : o.WatchFolder);
    TEventQueue queue;
    std::unique_ptr<TCancelWatch> cancel;
    if (env.WatchSignals)
        cancel = std::make_unique<TCancelWatch>(queue, ECancelWatchHangUp::EndsTheStation);
    try {
        return RunStation(std::move(request), setup, *view, queue, env.Err);
    } catch (const std::system_error &e) {
        env.Err << "qx715: cannot watch " << setup.Folder << ": " << e.what() << '\n';
        return EXIT_JOB_FAILED;
    }
}

} // namespace qx715::cli
