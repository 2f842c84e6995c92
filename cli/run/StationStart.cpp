// The station's options planned before anything is watched, its view, its cancel watch.
#include "cli/run/StationStart.h"

#include "cli/commands/CommandSupport.h"
#include "cli/run/CancelWatch.h"
#include "cli/run/ViewChoice.h"
#include "cli/station/DbOption.h"
#include "cli/station/StationWords.h"
#include "link/protocol/CommTypes.h"
#include "station/StationRunner.h"
#include "station/rules/ExitStatus.h"
#include "station/text/DisplayText.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace qx715::cli {

// Only carries the options over and refuses nothing; PlanStationJob and PlanStationPlaces report
// what does not hold.
TStationOrder StationOrderOf(const TLinkOptions &o, std::uint8_t job, const std::string &file) {
    TStationOrder order;
    order.Job = job;
    order.File = file;
    order.ApprovedSha256 = o.ImageSha256;
    order.BaudText = o.BaudText;
    order.Watch = o.Watch;
    // UDP has no rate: only serial targets hold the rate to the rule.
    order.SerialTargets =
        o.Watch || std::any_of(o.Targets.begin(), o.Targets.end(), [](const TGivenTarget &t) {
            return t.Option == TTargetOption::toPort;
        });
    // When watching, a target is just its label as typed, with link and trace path left at their
    // defaults. For a fixed list the targets stay empty here, and RunOnTargets puts the resolved
    // ones in.
    if (o.Watch)
        for (const TGivenTarget &given : o.Targets)
            order.Targets.emplace_back().Label = given.Text;
    order.WatchFolder = o.WatchFolder;
    order.Log = o.Log;
    order.Station = o.Station;
    order.TraceFolder = o.Trace;
    order.Max = o.Max;
    order.IdleProbe = o.WatchIdle;
    order.RetryBase = o.RetryBase;
    return order;
}

// The first half of the planning; the plan it returns still has to go through PlanStationPlaces,
// which RunStationJob calls.
std::optional<TStationPlan> PlanJobOrSay(const TStationOrder &order, TCliEnv &env) {
    TStationPlan plan;
    if (const auto problem = PlanStationJob(order, plan)) {
        Usage(env, SetupProblemText(*problem));
        return std::nullopt;
    }
    return plan;
}

int RunStationJob(TStationPlan plan, const TStationOrder &order, const TLinkOptions &o,
                  TCliEnv &env) {
    if (const auto problem = PlanStationPlaces(order, plan))
        return Usage(env, SetupProblemText(*problem));
    if (const std::string problem = ApplyDbOption(o, plan.Setup); !problem.empty())
        return Usage(env, problem);
    // Refers into plan, so plan must outlive the run. Moving plan.Request out below leaves this
    // member untouched.
    const TStationSetup &setup = plan.Setup;
    TJobViewOptions options;
    options.JobName = setup.JobName;
    options.Station = true;
    // The folder given on the command line wins over the planned one; when both are empty the view
    // names the registry's port list instead.
    const std::string &where = o.WatchFolder.empty() ? setup.Folder : o.WatchFolder;
    options.Where = where.empty() ? "in the registry's port list" : "in " + Printable(where);
    const auto view = ChosenView(o, env, options);
    TEventQueue queue;
    // Declared after the queue it pushes to, so it is destroyed first. It stays null when
    // env.WatchSignals is off.
    std::unique_ptr<TCancelWatch> cancel;
    if (env.WatchSignals)
        cancel = std::make_unique<TCancelWatch>(queue, ECancelWatchHangUp::EndsTheStation);
    // Only a std::system_error becomes a warning and a failed status here; any other exception
    // passes on to the caller. The cancel watch is outside the try block, so it still exists while
    // the warning is written.
    try {
        return RunStation(std::move(plan.Request), setup, *view, queue, env.Err);
    } catch (const std::system_error &e) {
        TStationWarning warning;
        warning.Kind = TStationWarningKind::swWatchFailed;
        warning.Subject = setup.Folder;
        warning.Detail = e.what();
        warning.Cause = e.code();
        env.Err << WarningText(warning) << '\n';
        return EXIT_JOB_FAILED;
    }
}

} // namespace qx715::cli
