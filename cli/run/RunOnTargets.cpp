// The view the options chose, the cancel watch, the jobs and the status they end with.
#include "cli/run/RunOnTargets.h"

#include "cli/commands/CommandSupport.h"
#include "cli/run/CancelWatch.h"
#include "cli/run/ViewChoice.h"
#include "cli/station/DbOption.h"
#include "cli/station/StationWords.h"
#include "cli/views/OutputGuard.h"
#include "station/StationRunner.h"
#include "station/rules/ExitStatus.h"

#include <memory>

namespace qx715::cli {

int RunOnTargets(TStationPlan plan, TStationOrder order, std::vector<TStationTarget> targets,
                 const TLinkOptions &o, TCliEnv &env) {
    // A fixed list is a station whose ports are all there from the start: no watcher, no
    // probe; the run ends when every job has.
    order.Watch = false;
    const bool several = targets.size() > 1;
    order.Targets = std::move(targets);
    if (const auto problem = PlanStationPlaces(order, plan))
        return Usage(env, SetupProblemText(*problem));
    if (const std::string problem = ApplyDbOption(o, plan.Setup); !problem.empty())
        return Usage(env, problem);
    TStationSetup &setup = plan.Setup;
    TJobViewOptions options;
    options.JobName = plan.Setup.JobName;
    options.Quiet = o.Quiet;
    options.Several = several;
    const auto view = ChosenView(o, env, options);
    TOutputGuard guard(*view, env.Out, env.Err);
    // The retry line is for people; a JSON report has the failed ports in its summary.
    if (o.Json)
        setup.RetryBase.clear();
    TEventQueue queue;
    std::unique_ptr<TCancelWatch> watch;
    if (env.WatchSignals)
        watch = std::make_unique<TCancelWatch>(queue);
    const int status = RunStation(std::move(plan.Request), setup, guard, queue, env.Err);
    // A production log that never reached its file must not pass for a good run.
    if (status == EXIT_OK && o.Json && guard.OutputLost())
        return EXIT_REPORT_LOST;
    return status;
}

} // namespace qx715::cli
