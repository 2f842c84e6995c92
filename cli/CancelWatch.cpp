// Signal watching on an Asio signal_set run by its own thread.
#include "CancelWatch.h"

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <csignal>
#include <thread>

namespace qx715::cli {

// Pushes a cancel request into the queue for each signal and then arms the wait again, as
// async_wait serves one signal only. The first wait is armed before the thread starts, since run
// returns at once with nothing pending. The destructor joins that thread, so the queue must
// outlive this object.
struct TCancelWatch::TImpl {
    explicit TImpl(TEventQueue &queue) : FQueue(queue), FSignals(FIo, SIGINT, SIGTERM) {
        Arm();
        FThread = std::thread([this] { FIo.run(); });
    }
    ~TImpl() {
        FIo.stop();
        FThread.join();
    }
    void Arm() {
        FSignals.async_wait([this](const std::error_code &ec, int) {
            if (ec) return;
            TJobEvent event;
            event.Kind = TJobEventKind::jeCancelRequest;
            FQueue.Push(std::move(event));
            Arm();
        });
    }

    TEventQueue &FQueue;
    asio::io_context FIo;
    asio::signal_set FSignals;
    std::thread FThread;
};

TCancelWatch::TCancelWatch(TEventQueue &queue) : FImpl(std::make_unique<TImpl>(queue)) {}

TCancelWatch::~TCancelWatch() = default;

} // namespace qx715::cli
