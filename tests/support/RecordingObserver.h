// A front-end for tests: records every engine event in order and lets the test wait for the
// end of a job.
#pragma once

#include "link/engine/JobSink.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace qx715::test {

struct TJobEnd {
    bool Done = false;
    std::int32_t Result = 0;
    std::int32_t ErrorCode = 0;
    std::string ErrorText;
    std::chrono::steady_clock::time_point At;
    TFailureCause Cause;
};

class TRecordingObserver : public TJobSink {
public:
    // Called when a job is done, before the end is recorded.
    std::function<void()> OnDone;
    // True: the end is recorded, then held until the engine abandons it, as by a front-end
    // that never takes it. False: the end is taken at once.
    bool HoldEnd = false;

    void JobEvent(const TJobEvent &event) override;

    // Waits for the next job end not yet taken; throws when none comes in time.
    TJobEnd WaitEnd(std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<std::string> Events();
    std::vector<std::pair<std::int32_t, std::int32_t>> Progress();
    std::vector<std::string> StatusTexts();
    std::vector<std::string> TraceFailures();
    // Requests sent again after a time-out; apart, those the answer rule sent on purpose.
    int Retries();
    int Resends();
    std::vector<std::string> Warnings();
    std::vector<std::string> FilesSent();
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
    int FRetries = 0;
    int FResends = 0;
    std::vector<std::string> FWarnings;
    std::vector<std::string> FFilesSent;
};

} // namespace qx715::test
