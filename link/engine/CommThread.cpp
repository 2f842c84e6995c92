// The job engine's life cycle, run loop, job start and cancel, reporting and job frame.
#include "CommThread.h"

#include "AsioComm.h"
#include "AsioUdpClient.h"
#include "IntText.h"
#include "Trace.h"

#include <chrono>

namespace qx715 {

namespace {

std::int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TCommThread::TCommThread(TCommObserver &notify, std::unique_ptr<TComm> comm,
                         std::unique_ptr<TUdpClient> udp)
    : FNotify(notify), FComm(comm ? std::move(comm) : std::make_unique<TAsioComm>()),
      FUdp(udp ? std::move(udp) : std::make_unique<TAsioUdpClient>()),
      FSerialLink(*FComm, *this, FCancelled), FUdpLink(*FUdp, UDP_RECEIVE_TIMEOUT_MS) {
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
        FDonePending = false;
    }
    FStateCond.notify_all();
    FThread.join();
    FComm->StopComm();
    FUdp->SetActive(false);
}

void TCommThread::WaitParked(std::unique_lock<std::mutex> &lock) {
    // The previous job may still be ending. Its done, if the front-end has not taken it, is
    // taken here: whoever waits for the engine has moved on, and waiting for it could deadlock.
    while (!(FParked && FJob == 0)) {
        if (FDonePending) {
            FDonePending = false;
            FStateCond.notify_all();
        }
        FStateCond.wait(lock);
    }
}

void TCommThread::WaitIdle() {
    std::unique_lock<std::mutex> lock(FStateLock);
    WaitParked(lock);
}

void TCommThread::StartJob(std::uint8_t Job) {
    std::unique_lock<std::mutex> lock(FStateLock);
    WaitParked(lock);
    // A cancel counts only for the job it was meant for.
    FCancelled = false;
    FJob = Job;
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

void TCommThread::DoneTaken() {
    {
        std::lock_guard<std::mutex> lock(FStateLock);
        FDonePending = false;
    }
    FStateCond.notify_all();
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
            FStateCond.wait(lock, [this] { return FTerminated || FJob != 0; });
            if (FTerminated)
                return;
            FParked = false;
            FTimings = FNextTimings;
        }
        RunJob();
    }
}

void TCommThread::RunJob() {
    FNotify.CommStarted();
    std::string tracePath;
    if (FTraceOn) {
        // The trace goes to its file as the job runs, so a job that never ends leaves the
        // trace so far; the file is in place only once the job has ended.
        tracePath = FNotify.CommTracePath();
        std::lock_guard<std::mutex> lock(FTraceLock);
        FTrace.StartFile(tracePath);
    }
    const TLinkSettings settings = FNotify.CommSettings();
    FPortName = settings.PortName;
    FBaudRate = settings.BaudRate;
    FNetHost = settings.NetHost;
    FNetPort = settings.NetPort;
    FLinkBaud = LINK_OPEN_BAUD;
    FNetMode = FPortName == NET_PORT_NAME;
    FLink = FNetMode ? static_cast<TTransport *>(&FUdpLink) : &FSerialLink;
    FUdpLink.SetReceiveWait(FTimings.UdpReceiveMs);
    FGuardUntil = {};
    // Every command this job may send: an answer carrying another of them is someone else's.
    std::vector<std::uint16_t> commands = {CMD_TEST_DEVICE, CMD_SET_BAUD, CMD_ISP_CONTROL,
                                           CMD_WRITE_PROGRAM, CMD_WRITE_DATA};
    if (FJob == JOB_DOWNLOAD_FILES)
        for (const std::string &text : FCommands)
            if (const auto command = ParseIntText(text))
                commands.push_back(static_cast<std::uint16_t>(*command));
    FEcho.StartJob(commands);
    FComm->ReadIntervalTimeout = 1;
    FComm->ReadTotalTimeoutMultiplier = 0;
    FComm->ReadTotalTimeoutConstant = 0;

    // The job frame: every failure becomes a result kind and an error text; the link is
    // always closed.
    const bool update = FJob == JOB_UPDATE_PROGRAM;
    FResult = JOB_RESULT_OK;
    try {
        if (update)
            JobUpdateProgram();
        else if (FJob == JOB_DOWNLOAD_FILES)
            JobDownloadFiles();
    } catch (const std::exception &e) {
        FResult = JOB_RESULT_ERROR;
        // A failure with no code of its own (a socket or file error) is shown by its kind
        // alone; its cause is kept in the trace.
        if (FErrorCode == ERR_NONE)
            AddTrace(std::string("ERROR ") + e.what() + TraceTimestamp());
        SetErrorText(e.what());
    } catch (...) {
        FResult = JOB_RESULT_UNKNOWN;
        SetErrorText(update ? "UNKNOW ERROR" : "UNKNOWN ERROR");
    }
    CloseLink();

    if (FTraceOn) {
        try {
            // The link is closed, so nothing else adds lines.
            std::lock_guard<std::mutex> lock(FTraceLock);
            FTrace.Finish(tracePath);
        } catch (const std::exception &e) {
            // The job's own outcome must still reach the front-end.
            FNotify.CommTraceNotSaved(tracePath, e.what());
        }
    }

    if (FResult == JOB_RESULT_OK) {
        {
            std::lock_guard<std::mutex> lock(FStateLock);
            FDonePending = true;
        }
        FNotify.CommDone();
        std::unique_lock<std::mutex> lock(FStateLock);
        FStateCond.wait(lock, [this] { return !FDonePending || FTerminated; });
    } else {
        FNotify.CommFailed(FResult, FErrorCode);
    }

    FResult = JOB_RESULT_OK;
    FComm->ReadIntervalTimeout = 20;
    FComm->ReadTotalTimeoutMultiplier = 0;
    FComm->ReadTotalTimeoutConstant = 0;
    std::lock_guard<std::mutex> lock(FStateLock);
    FJob = 0;
}

void TCommThread::Report(const std::string &Text, std::int32_t Done, std::int32_t Total,
                         bool ToStatusBar) {
    if (ToStatusBar) {
        FNotify.CommStatusText(Text);
        return;
    }
    FNotify.CommAcknowledged(Done, Total);
    const std::int64_t now = MonotonicMs();
    const std::int64_t elapsed = now > FLastReport ? now - FLastReport : FLastReport - now;
    if (elapsed > PROGRESS_THROTTLE_MS || Done >= Total) {
        FLastReport = MonotonicMs();
        FNotify.CommProgress(Done, Total);
    }
}

void TCommThread::SetErrorText(const std::string &Text) {
    FNotify.CommErrorText(Text);
}

} // namespace qx715
