// The view the options chose, the cancel watch, the jobs and the status they end with.
#include "RunOnTargets.h"

#include "CancelWatch.h"
#include "CommTypes.h"
#include "ExitStatus.h"
#include "JobViews.h"
#include "OutputGuard.h"
#include "StationRunner.h"

#include <memory>

namespace qx715::cli {

namespace {

std::unique_ptr<TStationView> MakeView(const TLinkOptions &o, TCliEnv &env, const char *jobName,
                                       bool several) {
    TJobViewOptions view;
    view.JobName = jobName;
    view.Quiet = o.Quiet;
    view.Several = several;
    const std::size_t width = env.Width;
    view.Columns = env.Columns ? env.Columns : [width] { return width; };
    if (o.Json)
        return MakeJsonView(env.Out, env.Err, view);
    if (env.OutIsTty && !o.Quiet)
        return MakeTtyView(env.Out, env.Err, view);
    return MakePlainView(env.Out, env.Err, view);
}

} // namespace

int RunOnTargets(TJobRequest request, const std::vector<TJobTarget> &targets, std::int32_t baud,
                 const TLinkOptions &o, TCliEnv &env, const char *jobName) {
    const auto view = MakeView(o, env, jobName, targets.size() > 1);
    TOutputGuard guard(*view, env.Out, env.Err);
    // A fixed list is a station whose ports are all there from the start: no watcher, no
    // probe, no log; the run ends when every job has.
    TStationSetup setup;
    for (const TJobTarget &target : targets) {
        TStationTarget &port = setup.Targets.emplace_back();
        port.Label = target.Link.Label;
        port.Link = target.Link.Settings;
        port.TracePath = target.TracePath;
        port.RetryOption = target.Link.Settings.PortName == NET_PORT_NAME ? "--udp" : "--port";
    }
    setup.BaudRate = baud;
    // The retry line is for people; a JSON report has the failed ports in its summary.
    if (!o.Json)
        setup.RetryBase = o.RetryBase;
    TEventQueue queue;
    std::unique_ptr<TCancelWatch> watch;
    if (env.WatchSignals)
        watch = std::make_unique<TCancelWatch>(queue);
    const int status = RunStation(std::move(request), setup, guard, queue, env.Err);
    // A production log that never reached its file must not pass for a good run.
    if (status == EXIT_OK && o.Json && guard.OutputLost())
        return EXIT_REPORT_LOST;
    return status;
}

} // namespace qx715::cli
