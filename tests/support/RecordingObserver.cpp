// Recording front-end for tests.
#include "RecordingObserver.h"

#include <stdexcept>

namespace qx715::test {

TLinkSettings TRecordingObserver::CommSettings() {
    std::lock_guard<std::mutex> lock(FLock);
    return Settings;
}

std::string TRecordingObserver::CommExeDir() {
    std::lock_guard<std::mutex> lock(FLock);
    return ExeDir;
}

void TRecordingObserver::CommStarted() {
    std::lock_guard<std::mutex> lock(FLock);
    FEvents.push_back("started");
    FErrorText.clear();
}

void TRecordingObserver::CommProgress(std::int32_t done, std::int32_t total) {
    std::lock_guard<std::mutex> lock(FLock);
    FEvents.push_back("progress");
    FProgress.emplace_back(done, total);
}

void TRecordingObserver::CommStatusText(const std::string &text) {
    std::lock_guard<std::mutex> lock(FLock);
    FEvents.push_back("status");
    FStatus.push_back(text);
}

void TRecordingObserver::CommErrorText(const std::string &text) {
    std::lock_guard<std::mutex> lock(FLock);
    FEvents.push_back("error-text");
    FErrorText = text;
}

void TRecordingObserver::CommDone() {
    // OnDone runs first, so whatever it records is there once WaitEnd returns.
    if (OnDone)
        OnDone();
    {
        std::lock_guard<std::mutex> lock(FLock);
        FEvents.push_back("done");
        FEnds.push_back({true, 0, 0, "", std::chrono::steady_clock::now()});
    }
    FCond.notify_all();
}

void TRecordingObserver::CommFailed(std::int32_t result, std::int32_t errorCode) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FEvents.push_back("failed");
        FEnds.push_back({false, result, errorCode, FErrorText, std::chrono::steady_clock::now()});
    }
    FCond.notify_all();
}

void TRecordingObserver::CommTraceNotSaved(const std::string &path, const std::string &reason) {
    std::lock_guard<std::mutex> lock(FLock);
    FEvents.push_back("trace-not-saved");
    FTraceFailures.push_back(path + ": " + reason);
}

void TRecordingObserver::CommRetry(std::uint16_t, std::uint32_t, int) {
    std::lock_guard<std::mutex> lock(FLock);
    ++FRetries;
}

TJobEnd TRecordingObserver::WaitEnd(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(FLock);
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

int TRecordingObserver::Ends() {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(FEnds.size());
}

void TRecordingObserver::CommWarning(const std::string &text) {
    std::lock_guard<std::mutex> lock(FLock);
    FEvents.push_back("warning");
    FWarnings.push_back(text);
}

std::vector<std::string> TRecordingObserver::Warnings() {
    std::lock_guard<std::mutex> lock(FLock);
    return FWarnings;
}

} // namespace qx715::test
