// The job engine's life cycle, run loop, job start and cancel, reporting and job frame.
#include "link/engine/CommThread.h"

#include "link/protocol/IntText.h"
#include "link/trace/Trace.h"
#include "link/transport/AsioComm.h"
#include "link/transport/AsioUdpClient.h"

#include <chrono>

namespace qx715 {

namespace {

std::int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TCommThread::TCommThread(TJobSink &sink, std::unique_ptr<TComm> comm,
                         std::unique_ptr<TUdpClient> udp, TLinkTime &time)
    : FNotify(sink), FComm(comm ? std::move(comm) : std::make_unique<TAsioComm>()),
      FUdp(udp ? std::move(udp) : std::make_unique<TAsioUdpClient>()),
      FSerialLink(*FComm, *this, FCancelled), FUdpLink(*FUdp, UDP_RECEIVE_TIMEOUT_MS), FTime(time) {
    FComm->ReadIntervalTimeout = 20;
    FComm->ReadTotalTimeoutMultiplier = 0;
    FComm->ReadTotalTimeoutConstant = 0;
    FThread = std::thread([this] { Execute(); });
}

TCommThread::~TCommThread() {
    // A job still winding down has nobody left to report to: end it quickly.
    if (Busy())
        Cancel();
    {
        std::lock_guard<std::mutex> lock(FStateLock);
        FTerminated = true;
        FEndHold.request_stop();
    }
    FStateCond.notify_all();
    FThread.join();
    FComm->StopComm();
    FUdp->SetActive(false);
}

void TCommThread::WaitParked(std::unique_lock<std::mutex> &lock) {
    // The previous job may still be ending. An end its sink still holds is abandoned here:
    // whoever waits for the engine has moved on, and waiting for that end could deadlock.
    while (!(FParked && FJob == 0)) {
        FEndHold.request_stop();
        FStateCond.wait(lock);
    }
}

void TCommThread::WaitIdle() {
    std::unique_lock<std::mutex> lock(FStateLock);
    WaitParked(lock);
}

void TCommThread::StartJob(TJobRequest request) {
    std::unique_lock<std::mutex> lock(FStateLock);
    WaitParked(lock);
    // A cancel counts only for the job it was meant for.
    FCancelled = false;
    FJob = request.Job;
    FNext = std::move(request);
    FStateCond.notify_all();
}

void TCommThread::RunHere(TJobRequest request) {
    {
        std::unique_lock<std::mutex> lock(FStateLock);
        WaitParked(lock);
        FCancelled = false;
        FRunningHere = true;
        FJob = request.Job;
        FTimings = FNextTimings;
        TakeRequest(request);
    }
    RunJob();
    std::lock_guard<std::mutex> lock(FStateLock);
    FRunningHere = false;
    FStateCond.notify_all();
}

void TCommThread::Cancel() {
    FCancelled = true;
    // Either link may be the job's; the serial one stops its port, which ends its wait.
    FSerialLink.Cancel();
    FUdpLink.Cancel();
    FLinkOpen = false;
}

void TCommThread::SetTimings(const TLinkTimings &timings) {
    std::lock_guard<std::mutex> lock(FStateLock);
    FNextTimings = timings;
}

bool TCommThread::Busy() {
    std::lock_guard<std::mutex> lock(FStateLock);
    return !(FParked && FJob == 0);
}

std::vector<std::string> TCommThread::TraceLines() {
    std::lock_guard<std::mutex> lock(FTraceLock);
    return FTrace.Lines();
}

void TCommThread::Execute() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(FStateLock);
            FParked = true;
            FStateCond.notify_all();
            FStateCond.wait(lock, [this] { return FTerminated || (FJob != 0 && !FRunningHere); });
            if (FTerminated)
                return;
            FParked = false;
            FTimings = FNextTimings;
            TakeRequest(FNext);
        }
        RunJob();
    }
}

void TCommThread::TakeRequest(TJobRequest &request) {
    FData.Assign(std::move(request.Image));
    FData.SetPosition(0);
    FFileNames.clear();
    FCaptions.clear();
    FCommands.clear();
    FBases.clear();
    for (TDownloadEntry &entry : request.Entries) {
        FFileNames.push_back(std::move(entry.FileName));
        FCaptions.push_back(std::move(entry.Caption));
        FCommands.push_back(std::move(entry.Command));
        FBases.push_back(std::move(entry.Base));
    }
    FPortName = std::move(request.Settings.PortName);
    FBaudRate = request.Settings.BaudRate;
    FNetHost = std::move(request.Settings.NetHost);
    FNetPort = request.Settings.NetPort;
    FTracePath = std::move(request.TracePath);
    FTraceOn = request.TraceOn;
    request = TJobRequest();
}

void TCommThread::RunJob() {
    FNotify.JobEvent(TJobStarted{});
    if (FTraceOn) {
        // The trace goes to its file as the job runs, so a job that never ends leaves the
        // trace so far; the file is in place only once the job has ended.
        std::lock_guard<std::mutex> lock(FTraceLock);
        FTrace.StartFile(FTracePath);
    } else {
        std::lock_guard<std::mutex> lock(FTraceLock);
        FTrace.Clear();
    }
    FLinkBaud = LINK_OPEN_BAUD;
    FNetMode = FPortName == NET_PORT_NAME;
    FLink = FNetMode ? static_cast<TTransport *>(&FUdpLink) : &FSerialLink;
    FUdpLink.SetReceiveWait(FTimings.UdpReceiveMs);
    FRule.StartJob(FTime.Now(), FLink->AttemptWaitMs(FTimings.ResponseWaitMs),
                   FTimings.BareAnswers);
    FComm->ReadIntervalTimeout = 1;
    FComm->ReadTotalTimeoutMultiplier = 0;
    FComm->ReadTotalTimeoutConstant = 0;

    // The job frame: every failure becomes a result kind and an error text; the link is
    // always closed.
    const bool update = FJob == JOB_UPDATE_PROGRAM;
    FResult = JOB_RESULT_OK;
    FErrorText.clear();
    FAckedBefore = FAckedNow = 0;
    FCause = TFailureCause();
    try {
        if (update)
            JobUpdateProgram();
        else if (FJob == JOB_DOWNLOAD_FILES)
            JobDownloadFiles();
        else if (FJob == JOB_PROBE_DEVICE)
            JobProbeDevice();
    } catch (const std::exception &e) {
        FResult = JOB_RESULT_ERROR;
        // The front-ends say a failure of the system underneath in their own words.
        if (const auto *ours = dynamic_cast<const Exception *>(&e))
            FCause = ours->Cause();
        // A failure with no code of its own (a socket or file error) is shown by its kind
        // alone; its cause is kept in the trace.
        if (FErrorCode == ERR_NONE)
            AddTrace(TRACE_ERROR_PREFIX + std::string(e.what()) + TraceTimestamp());
        SetErrorText(e.what());
    } catch (...) {
        FResult = JOB_RESULT_UNKNOWN;
        // kept letter for letter, as operators know it
        SetErrorText(update ? "UNKNOW ERROR" : "UNKNOWN ERROR");
    }
    CloseLink();

    if (FTraceOn) {
        try {
            std::string replaced;
            {
                // The link is closed, so nothing else adds lines.
                std::lock_guard<std::mutex> lock(FTraceLock);
                FTrace.Finish(FTracePath);
                replaced = FTrace.TakeReplacedNote();
            }
            if (!replaced.empty())
                FNotify.JobEvent(TJobWarning{TJobWarningKind::jwTraceReplaced, replaced});
        } catch (const std::exception &e) {
            // The job's own outcome must still reach the front-end.
            FNotify.JobEvent(TJobTraceNotSaved{FTracePath, e.what()});
        }
    }

    const std::int64_t acknowledged = FAckedBefore + FAckedNow;
    if (FResult == JOB_RESULT_OK)
        HandOverEnd(TJobDone{acknowledged, {}});
    else
        HandOverEnd(TJobFailed{FResult, FErrorCode, FErrorText, acknowledged, FCause, {}});

    FResult = JOB_RESULT_OK;
    FComm->ReadIntervalTimeout = 20;
    FComm->ReadTotalTimeoutMultiplier = 0;
    FComm->ReadTotalTimeoutConstant = 0;
    std::lock_guard<std::mutex> lock(FStateLock);
    FJob = 0;
}

void TCommThread::HandOverEnd(TJobEvent end) {
    std::stop_token abandoned;
    {
        std::lock_guard<std::mutex> lock(FStateLock);
        FEndHold = std::stop_source();
        // Someone already waits for the worker to park: nobody is left to take the end.
        if (FTerminated)
            FEndHold.request_stop();
        abandoned = FEndHold.get_token();
    }
    // A front-end call that waits for the worker from now on abandons the end.
    FStateCond.notify_all();
    if (auto *done = std::get_if<TJobDone>(&end))
        done->Abandoned = abandoned;
    else if (auto *failed = std::get_if<TJobFailed>(&end))
        failed->Abandoned = abandoned;
    FNotify.JobEvent(end);
    std::lock_guard<std::mutex> lock(FStateLock);
    FEndHold = std::stop_source(std::nostopstate);
}

void TCommThread::Report(const std::string &Text, std::int32_t Done, std::int32_t Total,
                         bool ToStatusBar) {
    if (ToStatusBar) {
        FNotify.JobEvent(TJobStatusText{Text});
        return;
    }
    // A smaller count starts the next transfer of the job.
    if (Done < FAckedNow)
        FAckedBefore += FAckedNow;
    FAckedNow = Done;
    const std::int64_t now = MonotonicMs();
    const std::int64_t elapsed = now > FLastReport ? now - FLastReport : FLastReport - now;
    if (elapsed > PROGRESS_THROTTLE_MS || Done >= Total) {
        FLastReport = MonotonicMs();
        FNotify.JobEvent(TJobProgress{Done, Total});
    }
}

void TCommThread::SetErrorText(const std::string &Text) {
    FErrorText = Text;
}

} // namespace qx715
