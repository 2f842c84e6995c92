// The station's options checked before anything is watched, its view, its cancel watch.
#include "StationStart.h"

#include "CancelWatch.h"
#include "CommandSupport.h"
#include "ExitStatus.h"
#include "PortWatch.h"
#include "Sha256.h"
#include "StationRunner.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace qx715::cli {

namespace {

namespace fs = std::filesystem;

// The first match decides: --json wins even on a terminal and together with --quiet, and --quiet
// on a terminal gives the plain view, as does output that is no terminal.
std::unique_ptr<TStationView> MakeView(const TLinkOptions &o, TCliEnv &env, const char *jobName) {
    TStationViewOptions view;
    view.JobName = jobName;
    // The width is copied so that the fallback function holds a value of its own, not a reference
    // to env. That width is fixed; only env.Columns can follow a resize.
    const std::size_t width = env.Width;
    view.Columns = env.Columns ? env.Columns : [width] { return width; };
    if (o.Json)
        return MakeStationJsonView(env.Out, env.Err, view);
    if (env.OutIsTty && !o.Quiet)
        return MakeStationTtyView(env.Out, env.Err, view);
    return MakeStationPlainView(env.Out, env.Err, view);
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
    setup.Station = o.Station;
    setup.Max = o.Max;
    setup.IdleProbe = o.WatchIdle;
    setup.JobName = jobName;
    setup.FileName = file;
    // Size and hash come from the bytes in memory, not from a second read of the file, so they
    // still describe the loaded image if the file changes on disk later.
    setup.FileSize = bytes.size();
    setup.FileSha256 = Sha256Hex(bytes.data(), bytes.size());
    setup.BaudRate = baud;
    setup.RetryBase = o.RetryBase;
    if (!o.Log.empty()) {
        // The file name's ending picks the log format, so an unknown ending is refused here,
        // before any job runs. Without --log, setup.Log stays empty.
        if (!StationLogFormatFor(o.Log))
            return Usage(env, "--log " + o.Log +
                                  ": name a .csv file, or .jsonl / .ndjson for JSON Lines");
        setup.Log.emplace(o.Log);
    }
    // Each job's trace is named after its adapter and its start, so the option names a folder.
    setup.TraceFolder = o.Trace.empty() ? "." : o.Trace;
    // The calls that take ec report a failure through it instead of throwing, so a path that
    // cannot be examined does not leave this function as an exception.
    std::error_code ec;
    const fs::path traceFolder = fs::u8path(setup.TraceFolder);
    if (fs::exists(traceFolder, ec) && !fs::is_directory(traceFolder, ec))
        return Usage(env, "--trace " + o.Trace +
                              ": with --watch, name a folder for the jobs' "
                              "debug-<adapter>-<time>.log files");
    // Missing parent folders are created too. Without --trace the folder is ".", the current one,
    // so there is nothing to create.
    if (!fs::exists(traceFolder, ec) && !fs::create_directories(traceFolder, ec))
        return Usage(env, "--trace " + o.Trace + ": " + ec.message());

    const auto view = MakeView(o, env, jobName);
    // The queue must be declared before the cancel watch, which keeps a reference to it and may
    // push from another thread. Destruction runs in reverse, so the watch has stopped before the
    // queue goes away.
    TEventQueue queue;
    std::unique_ptr<TCancelWatch> cancel;
    if (env.WatchSignals)
        cancel = std::make_unique<TCancelWatch>(queue);
    try {
        // Only a std::system_error is turned into a message and EXIT_JOB_FAILED; other exceptions
        // pass on to the caller.
        return RunStation(std::move(request), setup, *view, queue, env.Err);
    } catch (const std::system_error &e) {
        env.Err << "qx715: cannot watch " << setup.Folder << ": " << e.what() << '\n';
        return EXIT_JOB_FAILED;
    }
}

} // namespace qx715::cli
