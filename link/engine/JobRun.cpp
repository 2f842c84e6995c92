// The job frame, progress reports and the job's trace.
#include "link/engine/JobRun.h"

#include <chrono>
#include <optional>

namespace qx715 {

TJobRun::TJobRun(TJobSink &sink, TLinkTime &time, const std::atomic<bool> &cancelled)
    : FNotify(sink), FTime(time), FCancelled(cancelled) {}

TJobEvent TJobRun::Run(TJobRequest request, TTransport &link, const TLinkTimings &timings) {
    FJob = request.Job;
    FData.Assign(std::move(request.Image));
    FData.SetPosition(0);
    FEntries = std::move(request.Entries);
    FSettings = std::move(request.Settings);
    FTracePath = std::move(request.TracePath);
    FTraceOn = request.TraceOn;
    FTimings = timings;

    FNotify.JobEvent(TJobStarted{});
    // The trace goes to its file as the job runs, so a job that never ends leaves the trace so
    // far; the file is in place only once the job has ended.
    if (FTraceOn)
        FTrace.StartFile(FTracePath);
    else
        FTrace.Clear();
    FLink = &link;
    FRule.StartJob(FTime.Now(), FLink->AttemptWaitMs(FTimings.ResponseWaitMs),
                   FTimings.BareAnswers);

    // The job frame: every failure becomes a result kind, an error code and an error text;
    // the link is always closed.
    const bool update = FJob == JOB_UPDATE_PROGRAM;
    std::int32_t result = JOB_RESULT_OK;
    std::string text;
    TFailureCause cause;
    std::optional<std::int32_t> carried; // the failure's own error code
    FAckedBefore = FAckedNow = 0;
    FStepCode = FErrorCode;
    try {
        if (update)
            JobUpdateProgram();
        else if (FJob == JOB_DOWNLOAD_FILES)
            JobDownloadFiles();
        else if (FJob == JOB_PROBE_DEVICE)
            JobProbeDevice();
    } catch (const std::exception &e) {
        result = JOB_RESULT_ERROR;
        // The front-ends say a failure of the system underneath in their own words.
        if (const auto *ours = dynamic_cast<const Exception *>(&e)) {
            cause = ours->Cause();
            carried = ours->Code();
        }
        // A failure with no code of its own (a socket or file error) is shown by its kind
        // alone; its cause is kept in the trace.
        if (carried.value_or(FStepCode) == ERR_NONE)
            AddTrace(TRACE_ERROR_PREFIX + std::string(e.what()) + TraceTimestamp());
        text = e.what();
    } catch (...) {
        result = JOB_RESULT_UNKNOWN;
        // kept letter for letter, as operators know it
        text = update ? "UNKNOW ERROR" : "UNKNOWN ERROR";
    }
    FErrorCode = result == JOB_RESULT_OK ? ERR_NONE : carried.value_or(FStepCode);
    CloseLink();

    if (FTraceOn) {
        try {
            // The link is closed, so nothing adds lines any more.
            FTrace.Finish(FTracePath);
            const std::string replaced = FTrace.TakeReplacedNote();
            if (!replaced.empty())
                FNotify.JobEvent(TJobWarning{TJobWarningKind::jwTraceReplaced, replaced});
        } catch (const std::exception &e) {
            // The job's own outcome must still reach the front-end.
            FNotify.JobEvent(TJobTraceNotSaved{FTracePath, e.what()});
        }
    }

    const std::int64_t acknowledged = FAckedBefore + FAckedNow;
    if (result == JOB_RESULT_OK)
        return TJobDone{acknowledged, {}};
    return TJobFailed{result, FErrorCode, text, acknowledged, cause, {}};
}

void TJobRun::Report(const std::string &Text, std::int32_t Done, std::int32_t Total,
                     bool ToStatusBar) {
    if (ToStatusBar) {
        FNotify.JobEvent(TJobStatusText{Text});
        return;
    }
    // A smaller count starts the next transfer of the job.
    if (Done < FAckedNow)
        FAckedBefore += FAckedNow;
    FAckedNow = Done;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(FTime.Now().time_since_epoch())
            .count();
    if (FThrottle.Due(now, Done, Total))
        FNotify.JobEvent(TJobProgress{Done, Total});
}

void TJobRun::AddTrace(std::string_view text) {
    if (FTraceOn)
        FTrace.Add(text);
}

void TJobRun::TraceHex(const std::uint8_t *bytes, std::size_t count) {
    if (FTraceOn)
        FTrace.AddHexDump(bytes, count);
}

} // namespace qx715
