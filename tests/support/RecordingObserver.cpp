// Recording front-end for tests.
#include "RecordingObserver.h"

#include <condition_variable>
#include <stdexcept>

namespace qx715::test {

void TRecordingObserver::JobEvent(const TJobEvent &event) {
    std::stop_token abandoned;
    if (const auto *done = std::get_if<TJobDone>(&event)) {
        // OnDone runs first, so whatever it records is there once WaitEnd returns.
        if (OnDone)
            OnDone();
        abandoned = done->Abandoned;
    }
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (std::holds_alternative<TJobStarted>(event)) {
            FEvents.push_back("started");
        } else if (const auto *p = std::get_if<TJobProgress>(&event)) {
            FEvents.push_back("progress");
            FProgress.emplace_back(p->Done, p->Total);
        } else if (const auto *s = std::get_if<TJobStatusText>(&event)) {
            FEvents.push_back("status");
            FStatus.push_back(s->Text);
        } else if (const auto *f = std::get_if<TJobFileSent>(&event)) {
            FEvents.push_back("file-sent");
            FFilesSent.push_back(f->FileName);
        } else if (const auto *r = std::get_if<TJobRetry>(&event)) {
            ++(r->OnPurpose ? FResends : FRetries);
        } else if (const auto *w = std::get_if<TJobWarning>(&event)) {
            FEvents.push_back("warning");
            FWarnings.push_back(w->Text);
        } else if (const auto *t = std::get_if<TJobTraceNotSaved>(&event)) {
            FEvents.push_back("trace-not-saved");
            FTraceFailures.push_back(t->Path + ": " + t->Reason);
        } else if (std::holds_alternative<TJobDone>(event)) {
            FEvents.push_back("done");
            FEnds.push_back({true, 0, 0, "", std::chrono::steady_clock::now(), {}});
        } else if (const auto *e = std::get_if<TJobFailed>(&event)) {
            FEvents.push_back("failed");
            FEnds.push_back({false, e->Result, e->ErrorCode, e->Text,
                             std::chrono::steady_clock::now(), e->Cause});
            abandoned = e->Abandoned;
        } else {
            return; // the per-block acknowledgements: progress tells the tests enough
        }
    }
    FCond.notify_all();
    if (HoldEnd && abandoned.stop_possible()) {
        std::condition_variable_any held;
        std::unique_lock<std::mutex> lock(FLock);
        held.wait(lock, abandoned, [] { return false; });
    }
}

TJobEnd TRecordingObserver::WaitEnd(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(FLock);
    // The test is on the counts, so an end recorded before the call is returned at once: with two
    // ends and FTaken at 1, FEnds[1] comes back.
    if (!FCond.wait_for(lock, limit, [this] { return FEnds.size() > FTaken; }))
        throw std::runtime_error("the job did not end in time");
    return FEnds[FTaken++];
}

std::vector<std::string> TRecordingObserver::Events() {
    std::lock_guard<std::mutex> lock(FLock);
    return FEvents;
}

std::vector<std::pair<std::int32_t, std::int32_t>> TRecordingObserver::Progress() {
    std::lock_guard<std::mutex> lock(FLock);
    return FProgress;
}

std::vector<std::string> TRecordingObserver::StatusTexts() {
    std::lock_guard<std::mutex> lock(FLock);
    return FStatus;
}

std::vector<std::string> TRecordingObserver::TraceFailures() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTraceFailures;
}

int TRecordingObserver::Retries() {
    std::lock_guard<std::mutex> lock(FLock);
    return FRetries;
}

int TRecordingObserver::Resends() {
    std::lock_guard<std::mutex> lock(FLock);
    return FResends;
}

int TRecordingObserver::Ends() {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(FEnds.size());
}

std::vector<std::string> TRecordingObserver::FilesSent() {
    std::lock_guard<std::mutex> lock(FLock);
    return FFilesSent;
}

std::vector<std::string> TRecordingObserver::Warnings() {
    std::lock_guard<std::mutex> lock(FLock);
    return FWarnings;
}

} // namespace qx715::test
