// The job engine: one worker thread that owns the link to the instrument and runs one job at a
// time for its front-end.
//
// Who runs what, under which lock:
//   front-end thread (one at a time)  construction, destruction, StartJob, RunHere, SetTimings,
//                                     WaitIdle, Busy; ErrorCode and TraceLines once a job ended
//   any thread, any time              Cancel: sets FCancelled, stops the serial port (TComm's
//                                     StopComm is safe from any thread) and ends a UDP receive;
//                                     it never blocks and never waits for the worker
//   worker (or RunHere's caller)      Execute, the job frame, the jobs, the link operations, the
//                                     exchange drivers, Report and every call of the sink
//   FStateLock + FStateCond           FNext, FNextTimings, FTerminated, FParked, FRunningHere,
//                                     FEndHold, and FJob's changes (FJob is atomic for reads)
//   FTraceLock                        FTrace: written by the worker, read by TraceLines
//   atomics                           FCancelled, FJob, FLinkOpen
//   worker only, no lock              everything else: the job's input, the answer rule and the
//                                     exchange, the timings in force, result and error text
#pragma once

#include "link/engine/AnswerRule.h"
#include "link/engine/Exchange.h"
#include "link/engine/JobRequest.h"
#include "link/engine/JobSink.h"
#include "link/engine/LinkTimings.h"
#include "link/protocol/CommExceptions.h"
#include "link/protocol/CommTypes.h"
#include "link/protocol/MemoryStream.h"
#include "link/trace/Trace.h"
#include "link/transport/Comm.h"
#include "link/transport/LinkTime.h"
#include "link/transport/SerialTransport.h"
#include "link/transport/Transport.h"
#include "link/transport/UdpClient.h"
#include "link/transport/UdpTransport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace qx715 {

class TCommThread final : private TTraceSink {
public:
    // Creates the worker parked; no job code runs before the first StartJob. The transports
    // default to the Asio serial port and UDP client.
    // time: the clock the link's waits and pauses follow (a virtual one in simulations).
    explicit TCommThread(TJobSink &sink, std::unique_ptr<TComm> comm = nullptr,
                         std::unique_ptr<TUdpClient> udp = nullptr,
                         TLinkTime &time = TLinkTime::Real());
    // Ends the worker (an end the sink still holds is abandoned) and frees everything.
    ~TCommThread();
    TCommThread(const TCommThread &) = delete;
    TCommThread &operator=(const TCommThread &) = delete;

    // Starts the job the request names; the engine keeps its own copy, so the caller may
    // reuse or change the request at once. When the previous job is still winding down this
    // waits until it has parked; an end of that job that its sink still holds is abandoned.
    void StartJob(TJobRequest request);
    // Asks the running job to end; it ends after its current response wait at the latest.
    // Does not wait.
    void Cancel();
    // True from StartJob until the worker has parked again.
    bool Busy();
    // The waits and pauses of the jobs started from now on.
    void SetTimings(const TLinkTimings &timings);
    // Waits until the worker has parked; an end still held is abandoned, as in StartJob.
    void WaitIdle();
    // Runs the job on the calling thread, from start to end, while the worker stays parked:
    // for simulations that drive the link on a virtual clock, where a hand-over to the worker
    // would cost more than the job. Not while another thread may call StartJob.
    void RunHere(TJobRequest request);

    // For inspection once a job has ended.
    std::int32_t ErrorCode() const { return FErrorCode; }
    std::vector<std::string> TraceLines();

private:
    // Run loop and job frame (CommThread.cpp).
    void WaitParked(std::unique_lock<std::mutex> &lock); // FStateLock held
    void Execute();
    void RunJob();
    void TakeRequest(TJobRequest &request); // FStateLock held
    void Report(const std::string &Text, std::int32_t Done, std::int32_t Total, bool ToStatusBar);
    void SetErrorText(const std::string &Text);
    // The job's end to the sink; returns once the sink has taken it or it was abandoned.
    void HandOverEnd(TJobEvent end);

    // Trace (CommExchange.cpp): written by the worker only; FTraceLock lets others read it.
    void AddTrace(std::string_view text) override;
    void TraceHex(const std::uint8_t *bytes, std::size_t count) override;
    bool Tracing() const override;
    std::size_t HoldTrace(std::size_t bytes) override;
    void FillTrace(std::size_t at, std::string_view text) override;

    // Request exchange (CommExchange.cpp): thin drivers of the exchange state machine over the
    // link and the clock.
    std::int32_t Transact(std::uint16_t command, std::uint32_t address, std::uint8_t *buffer,
                          std::size_t capacity, std::size_t length, int attempts, int timeout);
    void SendFrame(const std::uint8_t *frame, std::size_t length);
    // Reads what arrives until the deadline and hands it to the exchange.
    void CommReceiveData(TLinkClock::time_point deadline);
    // Says once per job that this instrument's stale answers cannot be told apart.
    void TellNoEcho();

    // Link connection (CommLink.cpp).
    void Pause();
    void OpenLink(const std::string &portName, std::int32_t baudRate);
    void CloseLink();
    void TestDevice();
    void ChangeBaudRate(std::int32_t rate);
    void StartProgramIsp();
    void StartDataIsp();
    void StartIsp(std::uint32_t address);

    // Transfer jobs (CommJobs.cpp).
    void JobUpdateProgram();
    void JobDownloadFiles();
    void JobProbeDevice();
    // Room in the trace for sending size bytes, so it is not copied as it grows.
    void ReserveTrace(std::int64_t size);

    TJobSink &FNotify;

    std::mutex FTraceLock;
    TTraceText FTrace;
    bool FTraceOn = true; // the running job's
    std::string FTracePath;
    std::int64_t FLastReport = 0; // monotonic milliseconds of the last progress post
    // Bytes the instrument acknowledged: of the transfers before the current one, and of it.
    std::int64_t FAckedBefore = 0;
    std::int64_t FAckedNow = 0;
    std::string FPortName;
    std::int32_t FBaudRate = 0;
    std::int32_t FLinkBaud = LINK_OPEN_BAUD;
    bool FNetMode = false;
    std::string FNetHost;
    std::int32_t FNetPort = 0;
    std::int32_t FResult = JOB_RESULT_OK;
    std::int32_t FErrorCode = ERR_NONE;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FLinkOpen{false};
    std::unique_ptr<TComm> FComm;
    std::unique_ptr<TUdpClient> FUdp;
    std::atomic<std::uint8_t> FJob{0};
    std::string FErrorText; // of the running job, for its end
    TFailureCause FCause;   // of the running job's failure, for its end

    // The running job's input, taken from its request.
    TMemoryStream FData;
    std::vector<std::string> FFileNames;
    std::vector<std::string> FCaptions;
    std::vector<std::string> FCommands;
    std::vector<std::string> FBases;
    TJobRequest FNext; // FStateLock; the request of the job about to start

    // The two links over the components above; FLink is the job's (FNetMode chooses it).
    TSerialTransport FSerialLink;
    TUdpTransport FUdpLink;
    TTransport *FLink = &FSerialLink;
    TLinkTime &FTime;
    TAnswerRule FRule;
    TExchange FExchange{FRule};
    std::uint8_t FRxChunk[RX_BUFFER_SIZE]; // worker only: what the link delivered last
    TLinkTimings FTimings;                 // the running job's
    TLinkTimings FNextTimings;             // FStateLock; taken at each job start

    // Worker parking: no lost wake-up, no two jobs at once.
    std::mutex FStateLock;
    std::condition_variable FStateCond;
    bool FTerminated = false;
    bool FParked = true;
    bool FRunningHere = false; // RunHere's caller runs the job, not the worker
    // While the worker hands the end over: stopped to abandon it.
    std::stop_source FEndHold{std::nostopstate};
    std::thread FThread;
};

} // namespace qx715
