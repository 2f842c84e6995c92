// One job from start to end on the calling thread: the job frame, the jobs, the link
// connection, the request exchange with its answer rule, and the job's byte trace.
//
// Single-threaded: every call, and every call of the sink, comes from the thread that runs the
// job. The one exception is the cancel flag, which the owner sets from any thread (cancelling
// the link as well, so a wait in progress ends); the job looks at it after each wait.
#pragma once

#include "link/engine/AnswerRule.h"
#include "link/engine/Exchange.h"
#include "link/engine/JobRequest.h"
#include "link/engine/JobSink.h"
#include "link/engine/LinkTimings.h"
#include "link/engine/ProgressThrottle.h"
#include "link/protocol/CommTypes.h"
#include "link/protocol/MemoryStream.h"
#include "link/trace/Trace.h"
#include "link/transport/LinkTime.h"
#include "link/transport/Transport.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

class TJobRun final : private TTraceSink {
public:
    // sink: every event of a job but its end, which Run returns. time: the clock the link's
    // waits and pauses and the progress throttle follow. cancelled: ends the running job after
    // its current wait.
    TJobRun(TJobSink &sink, TLinkTime &time, const std::atomic<bool> &cancelled);
    TJobRun(const TJobRun &) = delete;
    TJobRun &operator=(const TJobRun &) = delete;

    // Where the links write what they receive: the running job's trace.
    TTraceSink &Trace() { return *this; }

    // Runs the request's job over link, inside the job frame: every failure becomes a result
    // kind, an error code and an error text, and the link is closed on every path. Returns
    // the end (TJobDone or TJobFailed), which the caller hands to the sink.
    TJobEvent Run(TJobRequest request, TTransport &link, const TLinkTimings &timings);

    // The last job's: its error code (ERR_NONE after success) and its trace.
    std::int32_t ErrorCode() const { return FErrorCode; }
    std::vector<std::string> TraceLines() const { return FTrace.Lines(); }

private:
    // Job frame, reporting and trace (JobRun.cpp).
    void Report(const std::string &Text, std::int32_t Done, std::int32_t Total, bool ToStatusBar);
    void AddTrace(std::string_view text) override;
    void TraceHex(const std::uint8_t *bytes, std::size_t count) override;
    bool Tracing() const override { return FTraceOn; }
    std::size_t HoldTrace(std::size_t bytes) override { return FTrace.Hold(bytes); }
    void FillTrace(std::size_t at, std::string_view text) override { FTrace.Fill(at, text); }

    // Request exchange (JobRunExchange.cpp): thin drivers of the exchange state machine over
    // the link and the clock.
    std::int32_t Transact(std::uint16_t command, std::uint32_t address, std::uint8_t *buffer,
                          std::size_t capacity, std::size_t length, int attempts, int timeout);
    void SendFrame(const std::uint8_t *frame, std::size_t length);
    // Waits for bytes until deadline and hands them to the exchange; returns a moment by which
    // the port had been looked at, all it held then read.
    TLinkClock::time_point CommReceiveData(TLinkClock::time_point deadline);
    // Says once per job that this instrument's stale answers cannot be told apart.
    void TellNoEcho();

    // Link connection (JobRunLink.cpp).
    void Pause();
    void OpenLink(const std::string &portName, std::int32_t baudRate);
    void CloseLink();
    void TestDevice();
    void ChangeBaudRate(std::int32_t rate);
    void StartProgramIsp();
    void StartDataIsp();
    void StartIsp(std::uint32_t address);

    // Transfer jobs (JobRunJobs.cpp).
    void JobUpdateProgram();
    void JobDownloadFiles();
    void JobProbeDevice();
    // Room in the trace for sending size bytes, so it is not copied as it grows.
    void ReserveTrace(std::int64_t size);

    TJobSink &FNotify;
    TLinkTime &FTime;
    const std::atomic<bool> &FCancelled;

    // The running job's input, taken from its request.
    std::uint8_t FJob = 0;
    TMemoryStream FData;
    std::vector<TDownloadEntry> FEntries;
    TLinkSettings FSettings;
    TLinkTimings FTimings;
    std::int32_t FLinkBaud = LINK_OPEN_BAUD;

    TTraceText FTrace;
    bool FTraceOn = true;
    std::string FTracePath;
    TProgressThrottle FThrottle;
    // Bytes the instrument acknowledged: of the transfers before the current one, and of it.
    std::int64_t FAckedBefore = 0;
    std::int64_t FAckedNow = 0;

    // The code a failure that carries none reports: the port's while it opens, else what the
    // last step left. It outlives the job, as the old code holds until the next job's first
    // exchange or port start.
    std::int32_t FStepCode = ERR_NONE;
    std::int32_t FErrorCode = ERR_NONE; // set by the job frame only

    TTransport *FLink = nullptr; // the running job's
    bool FLinkOpen = false;
    TAnswerRule FRule;
    TExchange FExchange{FRule};
    std::uint8_t FRxChunk[RX_BUFFER_SIZE]; // what the link delivered last
};

} // namespace qx715
