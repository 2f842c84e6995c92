// The serial-port component on Asio: 8N1, no flow control, DTR and RTS off, one I/O thread
// that hands each received chunk to OnReceiveData while the port is open.
#pragma once

#include "Comm.h"

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>

#include <array>
#include <atomic>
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
    std::int32_t BaudRate() const override { return FBaudRate; }
    void SetBaudRate(std::int32_t rate) override;

private:
    void Close(); // FLock held, port open
    void StartRead();
    void StartWrite();

    // One per open: closing destroys it with every write still queued, so nothing of one
    // opening reaches the line after a later one.
    struct TSession {
        asio::io_context Io;
        asio::serial_port Port{Io};
    };

    // Serialises open, close and rate change between the worker and a canceller.
    std::mutex FLock;
    std::unique_ptr<TSession> FSession; // set while open
    std::thread FIoThread;
    std::atomic<std::int32_t> FBaudRate{9600};
    // Writes handed to the I/O thread and not yet done; while there are none, a write goes
    // out straight from the caller's thread.
    std::atomic<int> FQueuedWrites{0};
    // Used on the I/O thread only.
    std::array<std::uint8_t, 2048> FReadBuf{};
    std::deque<std::vector<std::uint8_t>> FWriteQueue;
};

} // namespace qx715
