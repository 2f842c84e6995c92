// What the engines' worker threads tell the command line's main thread, through one queue.
#pragma once

#include "CommExceptions.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qx715::cli {

using TClock = std::chrono::steady_clock;

enum class TJobEventKind {
    jeStarted,
    jeDeviceAnswer,   // Bytes: the device test's answer payload
    jeRateChangeSent, // A the rate the instrument was asked to move to
    jeProgress,       // A done of B
    jeStatus,         // Text
    jeFileSent,       // Text path
    jeRetry,          // Command, Address, Attempt
    jeDone,           // Acknowledged
    jeFailed,         // A result kind, B error code, Text error text, Acknowledged
    jeTraceNotSaved,  // Text path, Detail reason
    jeWarning,        // Text: the port will slow the link down, and the fix
    jeCancelRequest,  // from the signal watcher, not from an engine
    jeHangUp,         // the same, for a closed terminal: the station lets its jobs end, then stops
    jeResize,         // the same, for a resized terminal: the station's view is drawn anew
    // The station's own, from its port watcher and its probes:
    jePortAppeared, // Text name, Detail path to open, Device what it leads to
    jePortGone,     // Text name
    jeProbed,       // Index the device's slot, A a TProbeResult, Text detail, Bytes its answer
};

struct TJobEvent {
    TJobEventKind Kind = TJobEventKind::jeStarted;
    std::size_t Index = 0; // which port
    std::int32_t A = 0;
    std::int32_t B = 0;
    std::string Text;
    std::string Detail;
    std::string Device;
    std::vector<std::uint8_t> Bytes;
    std::uint16_t Command = 0;
    std::uint32_t Address = 0;
    int Attempt = 0;
    std::int64_t Acknowledged = 0; // bytes the instrument acknowledged over the whole job
    TFailureCause Cause;           // jeFailed: what failed underneath, if the system did
    TClock::time_point At = TClock::now();
};

// Many producers (workers, signal watcher), one consumer (the main thread). Push never waits
// for the consumer, so the engine's progress calls stay non-blocking.
class TEventQueue {
public:
    void Push(TJobEvent event) {
        {
            std::lock_guard lock(FLock);
            FEvents.push_back(std::move(event));
        }
        FCond.notify_one();
    }
    // Waits up to timeout for an event; false when none came.
    bool WaitPop(TJobEvent &event, TClock::duration timeout) {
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
    std::deque<TJobEvent> FEvents;
};

} // namespace qx715::cli
