// The job engine: one worker thread that owns the link to the instrument and runs one job at a
// time for its front-end. Front-end calls (StartJob, Cancel, DoneTaken, SetTimings,
// destruction) may come from any one thread; everything else runs on the worker, which also
// reads the link's answers itself.
#pragma once

#include "Comm.h"
#include "CommExceptions.h"
#include "CommObserver.h"
#include "CommTypes.h"
#include "EchoRule.h"
#include "LinkTimings.h"
#include "MemoryStream.h"
#include "SerialTransport.h"
#include "Trace.h"
#include "Transport.h"
#include "UdpClient.h"
#include "UdpTransport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx715 {

class TCommThread final : private TTraceSink {
public:
    // Creates the worker parked; no job code runs before the first StartJob. The transports
    // default to the Asio serial port and UDP client.
    explicit TCommThread(TCommObserver &notify, std::unique_ptr<TComm> comm = nullptr,
                         std::unique_ptr<TUdpClient> udp = nullptr);
    // Ends the worker (a pending done is taken as delivered) and frees everything.
    ~TCommThread();
    TCommThread(const TCommThread &) = delete;
    TCommThread &operator=(const TCommThread &) = delete;

    // Starts JOB_UPDATE_PROGRAM or JOB_DOWNLOAD_FILES. When the previous job is still winding
    // down this waits until it has parked; a done of that job not yet taken counts as taken.
    void StartJob(std::uint8_t Job);
    // Asks the running job to end; it ends after its current response wait at the latest.
    // Does not wait.
    void Cancel();
    // The front-end has taken CommDone; the worker may park.
    void DoneTaken();
    // True from StartJob until the worker has parked again.
    bool Busy();
    // The waits and pauses of the jobs started from now on.
    void SetTimings(const TLinkTimings &timings);
    // Waits until the worker has parked; a done not yet taken counts as taken, as in StartJob.
    void WaitIdle();

    // Job input, filled by the front-end before StartJob and left alone until the job's end.
    TMemoryStream FData;
    std::vector<std::string> FFileNames;
    std::vector<std::string> FCaptions;
    std::vector<std::string> FCommands;
    std::vector<std::string> FBases;

    // For inspection once a job has ended.
    std::int32_t ErrorCode() const { return FErrorCode; }
    std::vector<std::string> TraceLines();

private:
    // Run loop and job frame (CommThread.cpp).
    void WaitParked(std::unique_lock<std::mutex> &lock); // FStateLock held
    void Execute();
    void RunJob();
    void Report(const std::string &Text, std::int32_t Done, std::int32_t Total, bool ToStatusBar);
    void SetErrorText(const std::string &Text);

    // Trace (CommExchange.cpp): written by the worker only; FTraceLock lets others read it.
    void AddTrace(std::string_view text) override;
    void TraceHex(const std::uint8_t *bytes, std::size_t count) override;
    std::size_t HoldTrace(std::size_t bytes) override;
    void FillTrace(std::size_t at, std::string_view text) override;

    // Request exchange (CommExchange.cpp); the answers are gathered by the link's
    // CommReceiveData.
    std::int32_t Transact(std::uint16_t command, std::uint32_t address, std::uint8_t *buffer,
                          std::size_t capacity, std::size_t length, int attempts, int timeout);
    void SendFrame(const std::uint8_t *frame, std::size_t length);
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
    // Room in the trace for sending size bytes, so it is not copied as it grows.
    void ReserveTrace(std::int64_t size);

    TCommObserver &FNotify;

    std::mutex FTraceLock;
    TTraceText FTrace;
    bool FTraceOn = true;
    std::int64_t FLastReport = 0; // monotonic milliseconds of the last progress post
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

    // The two links over the components above; FLink is the job's (FNetMode chooses it).
    TSerialTransport FSerialLink;
    TUdpTransport FUdpLink;
    TTransport *FLink = &FSerialLink;
    TEchoRule FEcho;
    // Before the next request goes out, what arrives until then is dropped (after a retry,
    // on an instrument whose stale answers cannot be told apart).
    TLinkClock::time_point FGuardUntil{};
    TLinkTimings FTimings;     // the running job's
    TLinkTimings FNextTimings; // FStateLock; taken at each job start

    // Worker parking: no lost wake-up, no two jobs at once.
    std::mutex FStateLock;
    std::condition_variable FStateCond;
    bool FTerminated = false;
    bool FParked = true;
    bool FDonePending = false;
    std::thread FThread;
};

} // namespace qx715
