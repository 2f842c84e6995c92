// The one interface between the job engine and its front-ends (window, command line, bench,
// test): the events a job reports, to one sink.
#pragma once

#include "link/protocol/CommExceptions.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace qx715 {

// The job has begun; nothing has been opened yet.
struct TJobStarted {};
// Bytes of the current transfer sent so far, of total; at most one every 71 ms, and always
// the last one of a transfer.
struct TJobProgress {
    std::int32_t Done = 0;
    std::int32_t Total = 0;
};
// The rate change's request has gone out: from now on the instrument may be at Rate, while
// every job opens the link at the opening rate.
struct TJobRateChangeSent {
    std::int32_t Rate = 0;
    bool Acknowledged = false; // the instrument said it moved; the port follows
};
// The device test's answer payload, whatever its tag: what the device says it is. Sent right
// after the device test's exchange, before the tag is checked, so a device with another tag
// tells it too.
struct TJobDeviceAnswer {
    std::vector<std::uint8_t> Payload;
};
// Text for the status panel (the download's "DOWNLOAD caption").
struct TJobStatusText {
    std::string Text;
};
// A download entry has gone out whole: every block of it was acknowledged.
struct TJobFileSent {
    std::string FileName;
    std::string Caption;
    std::int64_t Bytes = 0;
};
// A request goes out again (attempt 2 or later): its answer did not come in time, or (OnPurpose)
// the answer that came could not be told from a stale one, so the answer rule asks again at
// once. Only the first says something of the line.
struct TJobRetry {
    std::uint16_t Command = 0;
    std::uint32_t Address = 0;
    int Attempt = 0;
    bool OnPurpose = false;
};
enum class TJobWarningKind {
    jwSlowPort,      // right after the port opened: a USB adapter's latency timer that stays high
    jwNoEcho,        // the instrument's stale answers cannot be told apart from fresh ones
    jwTraceReplaced, // at the end: another run saved the same trace file while this job ran
};
// Something slows the link down or weakens it; the text says what and how to fix it. The job
// goes on.
struct TJobWarning {
    TJobWarningKind Kind = TJobWarningKind::jwSlowPort;
    std::string Text;
};
// The trace could not be put in place at Path; the job's own end follows as usual.
struct TJobTraceNotSaved {
    std::string Path;
    std::string Reason;
};
// The two ends. Exactly one of them ends every job, and the worker does not park before the
// sink's call with it has returned: returning means the front-end has taken the end. A sink
// that waits in that call for a front-end on another thread also returns once Abandoned is
// stopped: whoever waits for the engine (StartJob, WaitIdle, destruction) has moved on.
struct TJobDone {
    std::int64_t Acknowledged = 0; // bytes the instrument acknowledged, over every transfer
    std::stop_token Abandoned;
};
struct TJobFailed {
    std::int32_t Result = 0;       // JOB_RESULT_ERROR or JOB_RESULT_UNKNOWN
    std::int32_t ErrorCode = 0;    // ERR_*, or what the last setter left (Result 2, file errors)
    std::string Text;              // the engine's error text ("Device not ack")
    std::int64_t Acknowledged = 0; // bytes the instrument acknowledged before the failure
    TFailureCause Cause; // what failed underneath, when the system did (a port, file, socket)
    std::stop_token Abandoned;
};

using TJobEvent =
    std::variant<TJobStarted, TJobDeviceAnswer, TJobRateChangeSent, TJobProgress, TJobStatusText,
                 TJobFileSent, TJobRetry, TJobWarning, TJobTraceNotSaved, TJobDone, TJobFailed>;

// All calls come from the thread running the job, one at a time. The events of one job come
// in this order: TJobStarted; then TJobDeviceAnswer, TJobRateChangeSent, TJobProgress,
// TJobStatusText, TJobFileSent, TJobRetry and TJobWarning as the job goes; TJobTraceNotSaved
// when the trace could not be saved, or a TJobWarning when it replaced another run's; last
// TJobDone or TJobFailed, and nothing after it. Every call but the end's must return at once.
class TJobSink {
public:
    virtual ~TJobSink() = default;
    virtual void JobEvent(const TJobEvent &event) = 0;
};

} // namespace qx715
