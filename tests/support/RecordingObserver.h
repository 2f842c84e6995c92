// A front-end for tests: records every engine event in order and lets the test wait for the
// end of a job.
#pragma once

#include "CommObserver.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qx715::test {

struct TJobEnd {
    bool Done = false;
    std::int32_t Result = 0;
    std::int32_t ErrorCode = 0;
    std::string ErrorText;
    std::chrono::steady_clock::time_point At;
};

class TRecordingObserver : public TCommObserver {
public:
    TLinkSettings Settings;
    std::string ExeDir = "./";
    // Called from CommDone; by default the test's engine is told at once that done was taken.
    std::function<void()> OnDone;

    TLinkSettings CommSettings() override;
    std::string CommExeDir() override;
    void CommStarted() override;
    void CommProgress(std::int32_t done, std::int32_t total) override;
    void CommStatusText(const std::string &text) override;
    void CommErrorText(const std::string &text) override;
    void CommDone() override;
    void CommFailed(std::int32_t result, std::int32_t errorCode) override;
    void CommTraceNotSaved(const std::string &path, const std::string &reason) override;
    void CommRetry(std::uint16_t command, std::uint32_t address, int attempt) override;
    void CommWarning(const std::string &text) override;

    // Waits for the next job end not yet taken; throws when none comes in time.
    TJobEnd WaitEnd(std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<std::string> Events();
    std::vector<std::pair<std::int32_t, std::int32_t>> Progress();
    std::vector<std::string> StatusTexts();
    std::vector<std::string> TraceFailures();
    int Retries();
    std::vector<std::string> Warnings();
    int Ends();

private:
    std::mutex FLock;
    std::condition_variable FCond;
    std::vector<std::string> FEvents;
    std::vector<std::pair<std::int32_t, std::int32_t>> FProgress;
    std::vector<std::string> FStatus;
    std::vector<std::string> FTraceFailures;
    std::vector<TJobEnd> FEnds;
    std::size_t FTaken = 0;
    std::string FErrorText;
    int FRetries = 0;
    std::vector<std::string> FWarnings;
};

} // namespace qx715::test
