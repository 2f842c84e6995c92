// The one queue through which the engines' worker threads, the port watcher, the probes and the
// signal watcher reach the thread that runs the station.
#pragma once

#include "station/rules/StationEvents.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace qx715 {

// Many producers (workers, watchers), one consumer. Push never waits for the consumer, so the
// engine's progress calls stay non-blocking.
class TEventQueue {
public:
    void Push(TStationEvent event) {
        {
            std::lock_guard lock(FLock);
            FEvents.push_back(std::move(event));
        }
        FCond.notify_one();
    }
    // Waits up to timeout for an event; false when none came.
    bool WaitPop(TStationEvent &event, TClock::duration timeout) {
        std::unique_lock lock(FLock);
        if (!FCond.wait_for(lock, timeout, [this] { return !FEvents.empty(); }))
            return false;
        event = std::move(FEvents.front());
        FEvents.pop_front();
        return true;
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    std::deque<TStationEvent> FEvents;
};

} // namespace qx715
