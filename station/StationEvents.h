// What the engines' worker threads, the port watcher, the probes and the signal watcher tell
// the thread that runs the jobs, through one queue. Every kind is its own type: a field means
// the same whatever else came.
#pragma once

#include "link/engine/JobSink.h"
#include "station/DeviceProbe.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <variant>

namespace qx715 {

using TClock = std::chrono::steady_clock;

// An engine's event about the job on port (or station slot) Index.
struct TPortJobEvent {
    std::size_t Index = 0;
    TJobEvent Event;
    TClock::time_point At = TClock::now();
};
// Ctrl-C, or the window closed or stopped with a cancel: the running jobs are cancelled.
// Stop: the window's count of its stops, told back once the station has stopped.
struct TCancelAsked {
    unsigned Stop = 0;
};
// The terminal closed, or the window's stop: no job starts any more, the running ones end as
// they would, then the station stops (the window's: waits for a start or its end).
struct TStopAsked {
    unsigned Stop = 0;
};
// The window's start after its stop, with nothing changed: the station goes on.
struct TStartAsked {};
// The window closes, or starts a new run: the stopped station ends.
struct TEndAsked {};
// The terminal changed its size: the view is drawn anew.
struct TResized {};
// The port watcher's: an adapter's entry (Name) came, with the path to open and what it leads
// to (the link's target, or the registry's device name).
struct TPortAppeared {
    std::string Name;
    std::string Path;
    std::string Device;
    TClock::time_point At = TClock::now();
};
struct TPortGone {
    std::string Name;
};
// A probe of station slot Index has ended. Idle: it tested a slot that already had its result.
struct TProbed {
    std::size_t Index = 0;
    bool Idle = false;
    TProbe Probe;
};

using TStationEvent = std::variant<TPortJobEvent, TCancelAsked, TStopAsked, TStartAsked, TEndAsked,
                                   TResized, TPortAppeared, TPortGone, TProbed>;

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
