// The part of a bench front-end that every client shares: it takes the end at once and lets
// the caller wait for it.
#pragma once

#include "link/engine/CommThread.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace qx715::bench {

class TJobEndObserver : public TJobSink {
public:
    bool Ok = false;
    std::string Error;

    void JobEvent(const TJobEvent &event) override {
        if (const auto *failed = std::get_if<TJobFailed>(&event))
            End(false, failed->Text);
        else if (std::holds_alternative<TJobDone>(event))
            End(true, "");
        else if (const auto *trace = std::get_if<TJobTraceNotSaved>(&event))
            Error = "trace not saved: " + trace->Reason;
        else
            Other(event);
    }
    // Blocks until the job has ended; true when it succeeded.
    bool WaitEnd() {
        std::unique_lock<std::mutex> lock(FLock);
        FCond.wait(lock, [this] { return FEnded; });
        return Ok;
    }

protected:
    // The events before the end, but the trace's.
    virtual void Other(const TJobEvent &event) { (void)event; }

    std::mutex FLock;

private:
    void End(bool ok, const std::string &text) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FEnded = true;
            Ok = ok;
            if (!ok)
                Error = text;
        }
        FCond.notify_all();
    }

    std::condition_variable FCond;
    bool FEnded = false;
};

} // namespace qx715::bench
