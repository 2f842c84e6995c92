// The view the options chose, the cancel watch, the jobs and the status they end with.
#include "RunOnTargets.h"

#include "CancelWatch.h"
#include "CommTypes.h"
#include "ExitStatus.h"
#include "OutputGuard.h"
#include "Reporters.h"
#include "ShellQuote.h"

#include <memory>

namespace qx715::cli {

namespace {

std::unique_ptr<TReporter> MakeReporter(const TLinkOptions &o, TCliEnv &env, const char *jobName,
                                        bool several) {
    TViewOptions view;
    view.JobName = jobName;
    view.Quiet = o.Quiet;
    view.Several = several;
    view.Width = env.Width;
    view.Columns = env.Columns;
    if (o.Json)
        return std::make_unique<TJsonReporter>(env.Out, env.Err, view);
    if (env.OutIsTty && !o.Quiet)
        return std::make_unique<TTtyReporter>(env.Out, env.Err, view);
    return std::make_unique<TPlainReporter>(env.Out, env.Err, view);
}

// After failures: the command that runs the job again on just the failed ports.
void PrintRetryLine(const TLinkOptions &o, const std::vector<TJobTarget> &targets,
                    const std::vector<TPortRow> &rows, TCliEnv &env) {
    if (o.Json || o.RetryBase.empty())
        return;
    std::vector<std::string> args = o.RetryBase;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].ExitStatus == EXIT_OK)
            continue;
        const TLinkSettings &link = targets[i].Link.Settings;
        args.push_back(link.PortName == NET_PORT_NAME ? "--udp" : "--port");
        args.push_back(targets[i].Link.Label);
    }
    if (args.size() == o.RetryBase.size())
        return;
    (o.Quiet ? env.Err : env.Out) << "retry the failed ports: " << ShellCommand(args) << '\n'
                                  << std::flush;
}

} // namespace

int RunOnTargets(TJobRequest request, const std::vector<TJobTarget> &targets, std::int32_t baud,
                 const TLinkOptions &o, TCliEnv &env, const char *jobName) {
    const auto reporter = MakeReporter(o, env, jobName, targets.size() > 1);
    TOutputGuard guard(*reporter, env.Out, env.Err);
    TEventQueue queue;
    std::unique_ptr<TCancelWatch> watch;
    if (env.WatchSignals)
        watch = std::make_unique<TCancelWatch>(queue);
    const std::vector<TPortRow> rows =
        RunJobs(std::move(request), targets, baud, guard, queue, env.Err);
    PrintRetryLine(o, targets, rows, env);
    for (const TPortRow &row : rows)
        if (row.ExitStatus != EXIT_OK)
            return row.ExitStatus;
    // A production log that never reached its file must not pass for a good run.
    if (o.Json && guard.OutputLost())
        return EXIT_REPORT_LOST;
    return EXIT_OK;
}

} // namespace qx715::cli
