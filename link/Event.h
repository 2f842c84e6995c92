// A manual-reset event with a timed wait: the response event between the receiving thread and
// the worker. Set, Reset and WaitFor are safe from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qx715 {

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

class TEvent {
public:
    void SetEvent();
    void ResetEvent();
    // Waits until the event is set, the time is up, or *abandon turns true (after Wake):
    // wrSignaled, wrTimeout or wrAbandoned.
    TWaitResult WaitFor(int milliseconds, const std::atomic<bool> *abandon = nullptr);
    // Lets a waiter look at its abandon flag again.
    void Wake();

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FSignaled = false;
};

} // namespace qx715
