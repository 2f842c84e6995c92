// The job engine: one worker thread that owns the link to the instrument and runs one job at a
// time for its front-end; the job itself is a TJobRun's.
//
// Who runs what, under which lock:
//   front-end thread (one at a time)  construction, destruction, StartJob, SetTimings, WaitIdle,
//                                     Busy; ErrorCode and TraceLines once a job ended
//   any thread, any time              Cancel: sets FCancelled, stops the serial port (TComm's
//                                     StopComm is safe from any thread) and ends a UDP receive;
//                                     it never blocks and never waits for the worker
//   worker                            Execute, the job run and every call of the sink
//   FStateLock + FStateCond           FNext, FNextTimings, FTerminated, FParked, FEndHold, and
//                                     FJob's changes (FJob is atomic for reads)
//   atomics                           FCancelled, FJob
//   worker only, no lock              the job run, the two links and the port's read settings
#pragma once

#include "link/engine/JobRequest.h"
#include "link/engine/JobRun.h"
#include "link/engine/JobSink.h"
#include "link/engine/LinkTimings.h"
#include "link/protocol/CommExceptions.h"
#include "link/protocol/CommTypes.h"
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

class TCommThread final {
public:
    // Creates the worker parked; no job code runs before the first StartJob. The transports
    // default to the Asio serial port and UDP client.
    // time: the clock the link's waits, its pauses and the progress throttle follow (a virtual one
    // where a test simulates the line).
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

    // For inspection once a job has ended.
    std::int32_t ErrorCode() const { return FRun.ErrorCode(); }
    std::vector<std::string> TraceLines() const { return FRun.TraceLines(); }

private:
    void WaitParked(std::unique_lock<std::mutex> &lock); // FStateLock held
    void Execute();
    // One job on the worker, its end handed over.
    void RunJob(TJobRequest request, const TLinkTimings &timings);
    // The job's end to the sink; returns once the sink has taken it or it was abandoned.
    void HandOverEnd(TJobEvent end);
    // The port's read interval in milliseconds: short during a job, longer between jobs.
    void SetReadInterval(int ms);

    TJobSink &FNotify;
    std::atomic<bool> FCancelled{false};
    std::atomic<std::uint8_t> FJob{0};
    std::unique_ptr<TComm> FComm;
    std::unique_ptr<TUdpClient> FUdp;
    TJobRun FRun;
    // The two links over the components above; a job's port name chooses one.
    TSerialTransport FSerialLink;
    TUdpTransport FUdpLink;

    TJobRequest FNext;         // FStateLock; the request of the job about to start
    TLinkTimings FNextTimings; // FStateLock; taken at each job start

    // Worker parking: no lost wake-up, no two jobs at once.
    std::mutex FStateLock;
    std::condition_variable FStateCond;
    bool FTerminated = false;
    bool FParked = true;
    // While the worker hands the end over: stopped to abandon it.
    std::stop_source FEndHold{std::nostopstate};
    std::thread FThread;
};

} // namespace qx715
