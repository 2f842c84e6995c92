// Signal and console-event watching for the time the jobs run.
#include "CancelWatch.h"

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#else
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <csignal>
#include <thread>
#endif

namespace qx715::cli {

namespace {

void PushCancel(TEventQueue &queue) {
    TJobEvent event;
    event.Kind = TJobEventKind::jeCancelRequest;
    queue.Push(std::move(event));
}

} // namespace

#ifdef _WIN32

namespace {

// Windows gives a closed console window about five seconds before it ends the process; the
// cancel takes one response wait and the trace's save, well within that.
constexpr auto CLOSE_GRACE = std::chrono::milliseconds(4500);

std::mutex WatchLock;
std::condition_variable WatchEnded;
TEventQueue *WatchedQueue = nullptr;

BOOL WINAPI ConsoleEvent(DWORD event) {
    std::unique_lock lock(WatchLock);
    if (!WatchedQueue)
        return FALSE;
    PushCancel(*WatchedQueue);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // Closing, log-off, shut-down: the process ends when this returns, so hold it until the
    // jobs have ended and their traces are saved.
    WatchEnded.wait_for(lock, CLOSE_GRACE, [] { return WatchedQueue == nullptr; });
    return TRUE;
}

} // namespace

struct TCancelWatch::TImpl {
    explicit TImpl(TEventQueue &queue) {
        {
            std::lock_guard lock(WatchLock);
            WatchedQueue = &queue;
        }
        SetConsoleCtrlHandler(ConsoleEvent, TRUE);
    }
    ~TImpl() {
        {
            std::lock_guard lock(WatchLock);
            WatchedQueue = nullptr;
        }
        WatchEnded.notify_all();
        SetConsoleCtrlHandler(ConsoleEvent, FALSE);
    }
};

#else

struct TCancelWatch::TImpl {
    explicit TImpl(TEventQueue &queue) : FQueue(queue), FSignals(FIo, SIGINT, SIGTERM) {
        // A hang-up (a closed terminal, a dropped SSH connection) must not end a flash half
        // done; the lost output is noticed where it is written.
        FOldHangUp = std::signal(SIGHUP, SIG_IGN);
        Arm();
        FThread = std::thread([this] { FIo.run(); });
    }
    ~TImpl() {
        FIo.stop();
        FThread.join();
        std::signal(SIGHUP, FOldHangUp == SIG_ERR ? SIG_DFL : FOldHangUp);
    }
    void Arm() {
        FSignals.async_wait([this](const std::error_code &ec, int) {
            if (ec)
                return;
            PushCancel(FQueue);
            Arm();
        });
    }

    TEventQueue &FQueue;
    asio::io_context FIo;
    asio::signal_set FSignals;
    std::thread FThread;
    void (*FOldHangUp)(int) = SIG_DFL;
};

#endif

TCancelWatch::TCancelWatch(TEventQueue &queue) : FImpl(std::make_unique<TImpl>(queue)) {}

TCancelWatch::~TCancelWatch() = default;

} // namespace qx715::cli
