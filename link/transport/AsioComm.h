// The serial-port component on Asio: 8N1, no flow control, DTR and RTS off. The job's thread
// reads the port itself (on Windows an I/O thread reads and queues the chunks for it); writes
// that the port does not take at once are finished by an I/O thread.
#pragma once

#include "Comm.h"

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qx715 {

class TAsioComm final : public TComm {
public:
    TAsioComm();
    ~TAsioComm() override;

    void StartComm() override;
    void StopComm() override;
    bool WriteCommData(const std::uint8_t *bytes, std::size_t length) override;
    std::size_t ReadCommData(std::uint8_t *buffer, std::size_t size,
                             TClock::time_point deadline) override;
    std::int32_t BaudRate() const override { return FBaudRate; }
    void SetBaudRate(std::int32_t rate) override;
    bool RateSupported(std::int32_t rate) override;

private:
    void Close(); // FLock held, port open
    void StartWrite();

    // One per open: closing destroys it with every write still queued, so nothing of one
    // opening reaches the line after a later one.
    struct TSession {
        asio::io_context Io;
        asio::serial_port Port{Io};
        bool Dead = false; // the device went away: nothing more will come
    };

    // Serialises open, close, rate change and the reader's checks between the worker and a
    // canceller.
    std::mutex FLock;
    std::condition_variable FReaderLeft;
    bool FReading = false; // a ReadCommData is waiting on the port; close only once it has left
    std::unique_ptr<TSession> FSession; // set while open
    std::thread FIoThread;
    std::atomic<std::int32_t> FBaudRate{9600};
    // Writes handed to the I/O thread and not yet done; while there are none, a write goes
    // out straight from the caller's thread.
    std::atomic<int> FQueuedWrites{0};
    // Used on the I/O thread only.
    std::deque<std::vector<std::uint8_t>> FWriteQueue;
#ifdef _WIN32
    void StartRead();
    // Chunks read on the I/O thread wait here for the reader; a lock of their own, as Close
    // holds FLock while the I/O thread finishes.
    std::mutex FRxLock;
    std::condition_variable FRxCond;
    std::deque<std::vector<std::uint8_t>> FReceived;
    bool FRxOpen = false;
    std::array<std::uint8_t, 2048> FReadBuf{}; // I/O thread only
#else
    void RunIoThread();      // FLock held
    int FWake[2] = {-1, -1}; // a byte here lets a waiting reader go before the port closes
    std::mutex FIoLock;      // the I/O thread's comings and goings
    bool FIoRunning = false;
    bool FIoStopping = false;
#endif
};

} // namespace qx715
