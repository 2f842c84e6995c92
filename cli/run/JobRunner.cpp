// The main thread's loop over the engines' events: state per port, cancel.
#include "JobRunner.h"

#include "CommThread.h"
#include "CommTypes.h"
#include "DisplayText.h"
#include "ExitStatus.h"
#include "JobObserver.h"
#include "PortHint.h"
#include "PortJob.h"
#include "TraceDecode.h"

#include <filesystem>
#include <fstream>

#include <memory>

namespace qx715::cli {

namespace {

constexpr auto TICK = std::chrono::milliseconds(100);

} // namespace

// The engine's request for one target: the job with this target's link and trace. Every
// target's request shares the one image.
TJobRequest EngineRequest(const TJobRequest &request, const TJobTarget &target, std::int32_t baud) {
    TJobRequest engine;
    engine.Job = request.Job;
    engine.Image = request.Image;
    engine.Entries = request.Entries;
    engine.Settings = target.Link.Settings;
    engine.Settings.BaudRate = baud;
    engine.TracePath = target.TracePath;
    return engine;
}

namespace {} // namespace

void FollowJobEvent(TPortRow &row, TPortJob &job, const TJobEvent &ev) {
    switch (ev.Kind) {
    case TJobEventKind::jeStarted:
        row.Started = ev.At;
        break;
    case TJobEventKind::jeProgress:
        if (ev.A < row.Done)
            row.BytesSent += row.Done; // a new transfer began
        row.Done = ev.A;
        row.Total = ev.B;
        break;
    case TJobEventKind::jeStatus:
        row.Status = ev.Text;
        break;
    case TJobEventKind::jeFileSent:
        job.SawFile = true;
        break;
    case TJobEventKind::jeRetry:
        ++row.Retries;
        break;
    case TJobEventKind::jeTraceNotSaved:
        row.TraceError = ev.Detail;
        break;
    case TJobEventKind::jeRateChangeSent:
        job.RateChangeSent = true;
        break;
    default:
        break;
    }
}

std::string JobWarningText(const std::string &label, const TJobEvent &ev) {
    // Names and the system's words are from outside: they must not act on the terminal.
    if (ev.Kind == TJobEventKind::jeWarning)
        return "qx715: warning: " + Printable(label) + ": " + Printable(ev.Text);
    if (ev.Kind == TJobEventKind::jeTraceNotSaved)
        return "qx715: warning: " + Printable(label) + ": trace not saved to " +
               Printable(ev.Text) + ": " + Printable(ev.Detail);
    return {};
}

void EndRow(TPortRow &row, TPortJob &job, const TJobEvent &ev, std::uint8_t jobCode,
            const TLinkTarget &link, std::int32_t baud) {
    row.Ended = ev.At;
    // Progress reports are throttled; the count of a failed job must be what the instrument
    // acknowledged, not the last report.
    row.BytesSent = ev.Acknowledged;
    const bool done = ev.Kind == TJobEventKind::jeDone;
    // The engine passes over a file that is gone by the time it looks and calls that success.
    const bool fileMissed = done && jobCode == JOB_DOWNLOAD_FILES && !job.SawFile;
    if (done && !fileMissed) {
        row.State = TRowState::rsDone;
        row.ExitStatus = EXIT_OK;
    } else {
        row.State = TRowState::rsFailed;
        row.Result = done ? JOB_RESULT_ERROR : ev.A;
        row.Code = done ? ERR_NONE : ev.B;
        if (!done)
            row.ErrorText = ev.Text;
        if (fileMissed)
            row.ErrorText = "the file was not sent: it was gone when the job looked for it";
        // The engine's own text for it is kept letter for letter for the window.
        if (row.Code == ERR_CANCELLED)
            row.ErrorText = "cancelled";
        const bool serial = link.Settings.PortName != NET_PORT_NAME;
        const std::string port = link.Settings.PortName;
        if (row.Code == ERR_OPEN_PORT && serial && NotASerialPort(port))
            row.ErrorText = NOT_A_SERIAL_PORT_TEXT;
        else if (row.Code == ERR_OPEN_PORT && serial)
            row.Hint = PortOpenHint(row.Label, ev.Cause, GatherPortFacts(port));
        // A pulled adapter: the instrument did not answer because its port is gone, which no
        // power cycle of the instrument mends.
        const bool gone = serial && row.Code == ERR_COMMUNICATION && !GatherPortFacts(port).Exists;
        if (gone)
            row.ErrorText = PORT_WENT_AWAY_TEXT;
        // A job that failed after moving the instrument to another rate says how to get it back.
        if (serial && !gone && baud != LINK_OPEN_BAUD && row.Code != ERR_OPEN_PORT &&
            row.Code != ERR_TEST_DEVICE && job.RateChangeSent)
            row.Hint = "the instrument may still be at " + std::to_string(baud) +
                       " baud, while every job opens the link at " +
                       std::to_string(LINK_OPEN_BAUD) + ": power-cycle it before the next run";
        row.ExitStatus = JobExitStatus(row.Result, row.Code);
    }
}

std::vector<TPortRow> RunJobs(TJobRequest request, const std::vector<TJobTarget> &targets,
                              std::int32_t baudRate, TReporter &reporter, TEventQueue &queue,
                              std::ostream &err) {
    std::vector<TPortRow> rows(targets.size());
    std::vector<std::unique_ptr<TPortJob>> jobs;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        rows[i].Label = targets[i].Link.Label;
        rows[i].DeviceName = targets[i].Link.DeviceName;
        rows[i].TracePath = targets[i].TracePath;
        jobs.push_back(std::make_unique<TPortJob>(i, queue));
    }
    const TClock::time_point begin = TClock::now();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        rows[i].Started = begin;
        jobs[i]->Observer.SetProgressNeed(reporter.ProgressNeed());
        jobs[i]->Engine.StartJob(EngineRequest(request, targets[i], baudRate));
    }

    std::size_t running = jobs.size();
    while (running > 0) {
        TJobEvent ev;
        // Woken only for what changes the output: a view that redraws on its own ticks.
        if (queue.WaitPop(ev, reporter.Ticks() ? TICK : std::chrono::hours(1))) {
            if (ev.Kind == TJobEventKind::jeCancelRequest) {
                // A cancel counts from StartJob on, so one is enough for each running job.
                for (std::size_t i = 0; i < jobs.size(); ++i)
                    if (!rows[i].IsOver())
                        jobs[i]->Engine.Cancel();
            } else if (ev.Index < rows.size() && !rows[ev.Index].IsOver()) {
                TPortRow &row = rows[ev.Index];
                TPortJob &job = *jobs[ev.Index];
                FollowJobEvent(row, job, ev);
                switch (ev.Kind) {
                case TJobEventKind::jeStarted:
                    row.State = TRowState::rsRunning;
                    reporter.JobStarted(row);
                    break;
                case TJobEventKind::jeProgress:
                    reporter.JobProgress(row);
                    break;
                case TJobEventKind::jeStatus:
                case TJobEventKind::jeFileSent:
                    break;
                case TJobEventKind::jeRetry:
                    reporter.JobRetry(row, ev.Command, ev.Address, ev.Attempt);
                    break;
                case TJobEventKind::jeWarning:
                case TJobEventKind::jeTraceNotSaved:
                    reporter.Note(err, JobWarningText(row.Label, ev));
                    break;
                case TJobEventKind::jeDone:
                case TJobEventKind::jeFailed:
                    EndRow(row, job, ev, request.Job, targets[ev.Index].Link, baudRate);
                    --running;
                    reporter.JobEnded(row);
                    break;
                case TJobEventKind::jeCancelRequest:
                case TJobEventKind::jeHangUp:
                case TJobEventKind::jeResize:
                case TJobEventKind::jeDeviceAnswer:
                case TJobEventKind::jeRateChangeSent:
                case TJobEventKind::jePortAppeared:
                case TJobEventKind::jePortGone:
                case TJobEventKind::jeProbed:
                    break;
                }
            }
        }
        if (reporter.Ticks())
            reporter.Tick(rows);
    }
    reporter.Finish(rows);
    return rows;
}

} // namespace qx715::cli
