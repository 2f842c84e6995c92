// The part of a bench front-end that every client shares: it takes the done at once and lets
// the caller wait for the job's end.
#pragma once

#include "CommThread.h"

#include <condition_variable>
#include <mutex>

namespace qx715::bench {

class TJobEndObserver : public TCommObserver {
public:
    TCommThread *Engine = nullptr;
    bool Ok = false;

    void CommStatusText(const std::string &) override {}
    void CommDone() override {
        Engine->DoneTaken();
        End(true);
    }
    void CommFailed(std::int32_t, std::int32_t) override { End(false); }
    // Blocks until the job has ended; true when it succeeded.
    bool WaitEnd() {
        std::unique_lock<std::mutex> lock(FLock);
        FCond.wait(lock, [this] { return FEnded; });
        return Ok;
    }

protected:
    std::mutex FLock;

private:
    void End(bool ok) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FEnded = true;
            Ok = ok;
        }
        FCond.notify_all();
    }

    std::condition_variable FCond;
    bool FEnded = false;
};

} // namespace qx715::bench
