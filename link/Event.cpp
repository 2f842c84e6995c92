// Manual-reset event.
#include "Event.h"

#include <chrono>

namespace qx715 {

void TEvent::SetEvent() {
    {
        // The flag changes under the lock, so a waiter cannot miss it between checking its
        // predicate and going to sleep.
        std::lock_guard<std::mutex> lock(FLock);
        FSignaled = true;
    }
    FCond.notify_all();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(FLock);
    FSignaled = false;
}

TWaitResult TEvent::WaitFor(int milliseconds, const std::atomic<bool> *abandon) {
    std::unique_lock<std::mutex> lock(FLock);
    const auto abandoned = [abandon] { return abandon != nullptr && abandon->load(); };
    FCond.wait_for(lock, std::chrono::milliseconds(milliseconds),
                   [&] { return FSignaled || abandoned(); });
    // The event is checked before the abandon flag, so an answer wins when both are set. The event
    // is not cleared here: until ResetEvent, later waits return wrSignaled at once.
    if (FSignaled)
        return TWaitResult::wrSignaled;
    return abandoned() ? TWaitResult::wrAbandoned : TWaitResult::wrTimeout;
}

void TEvent::Wake() {
    // Taking the lock orders the flag's write before the waiter's predicate check.
    { std::lock_guard<std::mutex> lock(FLock); }
    FCond.notify_all();
}

} // namespace qx715
