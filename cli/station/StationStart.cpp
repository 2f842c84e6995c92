// The station's options checked before anything is watched, its view, its cancel watch.
#include "cli/station/StationStart.h"

#include "cli/commands/CommandSupport.h"
#include "cli/run/CancelWatch.h"
#include "cli/run/ViewChoice.h"
#include "link/transport/PortWatch.h"
#include "station/DisplayText.h"
#include "station/ExitStatus.h"
#include "station/StationRunner.h"
#include "station/StationSetupCheck.h"
#include "station/record/ConnectionText.h"
#include "station/record/DbSetupCheck.h"

#include <memory>
#include <system_error>

namespace qx715::cli {

// Turns the options of a watched job into a TStationSetup, refusing the first unusable one through
// Usage, and then runs the station on it. The order matters: the database check is given
// setup.Log, so it has to come after the log step. Past the checks it builds the view, the event
// queue and, where env asks for it, the cancel watch that shares this queue, and hands them to
// RunStation, whose result is the exit status.
int RunStationJob(TJobRequest request, const TLinkOptions &o, TCliEnv &env, const char *jobName,
                  const std::string &file, const std::vector<std::uint8_t> &bytes,
                  std::int32_t baud) {
    if (!o.Targets.empty())
        return Usage(env, "--watch runs the job on every instrument that appears; it takes no "
                          "--port or --udp");
    TStationSetup setup;
    setup.Folder = o.WatchFolder.empty() ? DefaultPortWatchFolder() : o.WatchFolder;
    if (!WatchFolderProblem(setup.Folder).empty())
        return Usage(env, "--watch " + Printable(setup.Folder) +
                              ": not a folder; name the folder that holds the adapters' links "
                              "(default " +
                              DefaultPortWatchFolder() + ")");
    setup.Station = o.Station;
    setup.Max = o.Max;
    setup.IdleProbe = o.WatchIdle;
    setup.JobName = jobName;
    // The file's name and bytes go into the setup here; the job itself travels separately in
    // request.
    SetStationFile(setup, file, bytes);
    setup.BaudRate = baud;
    setup.RetryBase = o.RetryBase;
    // Without --log nothing is checked, and setup.Log stays as TStationSetup made it; the database
    // check below then sees that.
    if (!o.Log.empty())
        if (const std::string problem = StationLogProblem(o.Log, setup.Log); !problem.empty())
            return Usage(env, "--log " + Printable(o.Log) + ": " + Printable(problem));
    if (!o.Db.empty()) {
        // The message shows the connection through MaskedConnection, while setup.Db below takes it
        // as typed, because the connection itself needs the full text.
        if (const EDbSetupProblem problem = StationDbCheck(o.Db, setup.Log, o.Station);
            problem != EDbSetupProblem::dpNone)
            return Usage(env, "--db " + Printable(MaskedConnection(o.Db)) + ": " +
                                  DbSetupProblemText(problem));
        setup.Db = o.Db;
    }
    // No --trace means the current folder, and this default is checked like a named one.
    setup.TraceFolder = o.Trace.empty() ? "." : o.Trace;
    // The comparison is on the exact words "not a folder": if TraceFolderProblem words it
    // differently, the operator gets the bare problem instead of the hint about a folder.
    if (const std::string problem = TraceFolderProblem(setup.TraceFolder); !problem.empty())
        return Usage(env, "--trace " + Printable(setup.TraceFolder) + ": " +
                              (problem == "not a folder"
                                   ? std::string("with --watch, name a folder for the jobs' "
                                                 "debug-<adapter>-<time>.log files")
                                   : Printable(problem)));

    TJobViewOptions options;
    options.JobName = jobName;
    options.Station = true;
    const std::string &where = o.WatchFolder.empty() ? setup.Folder : o.WatchFolder;
    // The default folder can itself be empty; the waiting line then names the registry's port list
    // instead of ending in a bare "in ".
    options.Where = where.empty() ? "in the registry's port list" : "in " + Printable(where);
    const auto view = ChosenView(o, env, options);
    TEventQueue queue;
    // Declared after queue, so it is destroyed before the queue it was given. It stays null when
    // env.WatchSignals is false.
    std::unique_ptr<TCancelWatch> cancel;
    if (env.WatchSignals)
        cancel = std::make_unique<TCancelWatch>(queue, ECancelWatchHangUp::EndsTheStation);
    try {
        return RunStation(std::move(request), setup, *view, queue, env.Err);
    } catch (const std::system_error &e) {
        // Only std::system_error becomes an exit status here, and a failed job's rather than a
        // usage error's, as the options have passed by now; other exceptions go on to the caller.
        env.Err << "qx715: cannot watch " << setup.Folder << ": " << e.what() << '\n';
        return EXIT_JOB_FAILED;
    }
}

} // namespace qx715::cli
