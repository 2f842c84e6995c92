// The main thread's loop over the engines' events: state per port, cancel.
#include "JobRunner.h"

#include "PortJob.h"

#include <memory>

namespace qx715::cli {

namespace {

// Runs one engine per target and follows them all from a single loop until each has ended. The
// engines' observers push events on the queue; the loop pops them, finds the row by the port's
// index, updates it and then tells the reporter. A cancel comes through the same queue. Rows, jobs
// and targets share one index, so their order must stay the same.
constexpr auto TICK = std::chrono::milliseconds(100);

} // namespace

std::vector<TPortRow> RunJobs(TJobRequest request, const std::vector<TJobTarget> &targets,
                              std::int32_t baudRate, TReporter &reporter, TEventQueue &queue,
                              std::ostream &err) {
    std::vector<TPortRow> rows(targets.size());
    // Held by pointer so that a job keeps its address when the vector grows: the engine was given
    // a reference to the observer beside it.
    std::vector<std::unique_ptr<TPortJob>> jobs;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        rows[i].Label = targets[i].Link.Label;
        rows[i].DeviceName = targets[i].Link.DeviceName;
        rows[i].TracePath = targets[i].TracePath;
        jobs.push_back(std::make_unique<TPortJob>(i, queue));
    }
    // Taken once, so the rows of all ports count from the same moment.
    const TClock::time_point begin = TClock::now();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        rows[i].Started = begin;
        // Must come before StartJob, since the observer reads the setting while the job's events
        // arrive.
        jobs[i]->Observer.SetProgressNeed(reporter.ProgressNeed());
        jobs[i]->Engine.StartJob(
            EngineRequest(request, targets[i].Link.Settings, targets[i].TracePath, baudRate));
    }

    // With no targets this is zero, the loop is skipped and the reporter finishes with no rows.
    std::size_t running = jobs.size();
    auto follow = [&](const TPortJobEvent &portEvent) {
        // Events for a row that is over are dropped, so a second end event cannot lower running
        // twice. This relies on EndRow leaving the row over.
        if (portEvent.Index >= rows.size() || rows[portEvent.Index].IsOver())
            return;
        TPortRow &row = rows[portEvent.Index];
        const TJobEvent &event = portEvent.Event;
        if (IsJobEnd(event)) {
            EndRow(row, event, portEvent.At, request.Job, targets[portEvent.Index].Link.Settings,
                   baudRate);
            --running;
            reporter.JobEnded(row);
            return;
        }
        // The row is brought up to date before the reporter is handed it.
        FollowJobEvent(row, event, portEvent.At);
        if (std::holds_alternative<TJobStarted>(event)) {
            row.State = TRowState::rsRunning;
            reporter.JobStarted(row);
        } else if (std::holds_alternative<TJobProgress>(event)) {
            reporter.JobProgress(row);
        } else if (const auto *retry = std::get_if<TJobRetry>(&event)) {
            reporter.JobRetry(row, retry->Command, retry->Address, retry->Attempt);
        } else if (const std::string warning = JobWarningText(row.Label, event); !warning.empty()) {
            reporter.Note(err, warning);
        }
    };
    // A cancel does not leave the loop; each job must still deliver its end event. A ticking
    // reporter is called after every wake-up, whether an event came or the wait ran out, so ticks
    // can be closer together than TICK.
    while (running > 0) {
        TStationEvent ev;
        // Woken only for what changes the output: a view that redraws on its own ticks.
        if (queue.WaitPop(ev, reporter.Ticks() ? TICK : std::chrono::hours(1))) {
            if (std::holds_alternative<TCancelAsked>(ev)) {
                // A cancel counts from StartJob on, so one is enough for each running job.
                for (std::size_t i = 0; i < jobs.size(); ++i)
                    if (!rows[i].IsOver())
                        jobs[i]->Engine.Cancel();
            } else if (const auto *portEvent = std::get_if<TPortJobEvent>(&ev)) {
                follow(*portEvent);
            }
        }
        if (reporter.Ticks())
            reporter.Tick(rows);
    }
    reporter.Finish(rows);
    return rows;
}

} // namespace qx715::cli
