// The job engine's life cycle, run loop, job start and cancel, and the hand-over of each end.
#include "link/engine/CommThread.h"

#include "link/transport/AsioComm.h"
#include "link/transport/AsioUdpClient.h"

namespace qx715 {

TCommThread::TCommThread(TJobSink &sink, std::unique_ptr<TComm> comm,
                         std::unique_ptr<TUdpClient> udp, TLinkTime &time)
    : FNotify(sink), FComm(comm ? std::move(comm) : std::make_unique<TAsioComm>()),
      FUdp(udp ? std::move(udp) : std::make_unique<TAsioUdpClient>()), FRun(sink, time, FCancelled),
      FSerialLink(*FComm, FRun.Trace(), FCancelled), FUdpLink(*FUdp, UDP_RECEIVE_TIMEOUT_MS) {
    SetReadInterval(20);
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

void TCommThread::Cancel() {
    FCancelled = true;
    // Either link may be the job's; the serial one stops its port, which ends its wait.
    FSerialLink.Cancel();
    FUdpLink.Cancel();
}

void TCommThread::SetTimings(const TLinkTimings &timings) {
    std::lock_guard<std::mutex> lock(FStateLock);
    FNextTimings = timings;
}

bool TCommThread::Busy() {
    std::lock_guard<std::mutex> lock(FStateLock);
    return !(FParked && FJob == 0);
}

void TCommThread::Execute() {
    for (;;) {
        TJobRequest request;
        TLinkTimings timings;
        {
            std::unique_lock<std::mutex> lock(FStateLock);
            FParked = true;
            FStateCond.notify_all();
            FStateCond.wait(lock, [this] { return FTerminated || FJob != 0; });
            if (FTerminated)
                return;
            FParked = false;
            timings = FNextTimings;
            request = std::move(FNext);
            FNext = TJobRequest();
        }
        RunJob(std::move(request), timings);
    }
}

void TCommThread::RunJob(TJobRequest request, const TLinkTimings &timings) {
    TTransport &link = request.Settings.IsUdp() ? static_cast<TTransport &>(FUdpLink)
                                                : static_cast<TTransport &>(FSerialLink);
    FUdpLink.SetReceiveWait(timings.UdpReceiveMs);
    SetReadInterval(1);
    HandOverEnd(FRun.Run(std::move(request), link, timings));
    SetReadInterval(20);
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

void TCommThread::SetReadInterval(int ms) {
    FComm->ReadIntervalTimeout = ms;
    FComm->ReadTotalTimeoutMultiplier = 0;
    FComm->ReadTotalTimeoutConstant = 0;
}

} // namespace qx715
