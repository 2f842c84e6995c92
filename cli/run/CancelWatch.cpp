// Signal and console-event watching for the time the jobs run.
#include "cli/run/CancelWatch.h"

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

#include <pthread.h>
#endif

namespace qx715::cli {

namespace {

void PushCancel(TEventQueue &queue, TStationEvent event = TCancelAsked{}) {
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
    // After the jobs the run is ending on its own: a Ctrl-C must not end it by the signal.
    if (!WatchedQueue)
        return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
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
    TImpl(TEventQueue &queue, ECancelWatchHangUp) {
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
        // The handler stays: it ignores a Ctrl-C from now until the process exits.
    }
};

#else

struct TCancelWatch::TImpl {
    TImpl(TEventQueue &queue, ECancelWatchHangUp hangUp)
        : FQueue(queue), FSignals(std::make_unique<asio::signal_set>(FIo, SIGINT, SIGTERM)) {
        if (hangUp == ECancelWatchHangUp::EndsTheStation) {
            FSignals->add(SIGHUP);
            // The station's view redraws at once on a resize, also while it waits idle.
            FSignals->add(SIGWINCH);
        } else
            // A hang-up (a closed terminal, a dropped SSH connection) must not end a flash
            // half done; the lost output is noticed where it is written.
            std::signal(SIGHUP, SIG_IGN);
        Arm();
        FThread = std::thread([this] { FIo.run(); });
    }
    ~TImpl() {
        // Held off in this thread, the last one left once the jobs have ended: a signal from
        // now on waits, unhandled and harmless, until the process exits with its own status.
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, nullptr);
        FIo.stop();
        FThread.join();
        FSignals.reset();
    }
    void Arm() {
        FSignals->async_wait([this](const std::error_code &ec, int signal) {
            if (ec)
                return;
            PushCancel(FQueue, signal == SIGHUP     ? TStationEvent(TStopAsked{})
                               : signal == SIGWINCH ? TStationEvent(TResized{})
                                                    : TStationEvent(TCancelAsked{}));
            Arm();
        });
    }

    TEventQueue &FQueue;
    asio::io_context FIo;
    std::unique_ptr<asio::signal_set> FSignals;
    std::thread FThread;
};

#endif

TCancelWatch::TCancelWatch(TEventQueue &queue, ECancelWatchHangUp hangUp)
    : FImpl(std::make_unique<TImpl>(queue, hangUp)) {}

TCancelWatch::~TCancelWatch() = default;

} // namespace qx715::cli
