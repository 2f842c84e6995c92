// What the two serial back-ends share: one opening of the port with its write queue, how it is
// opened and set up, and how it is closed. AsioComm.cpp; the platform's part of the set-up is
// in AsioCommPosix.cpp or AsioCommWin.cpp.
#pragma once

#include "link/transport/Comm.h"

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace qx715 {

// One per open: closing destroys it with every write still queued, so nothing of one opening
// reaches the line after a later one.
struct TCommSession {
    asio::io_context Io;
    asio::serial_port Port{Io};
    bool Dead = false; // the device went away: nothing more will come (POSIX reader)
    // Writes handed to the I/O thread and not yet done; while there are none, a write may go
    // out straight from the caller's thread.
    std::atomic<int> QueuedWrites{0};

    // Queues bytes behind the writes not yet done, for the I/O thread to write.
    void QueueWrite(const std::uint8_t *bytes, std::size_t length);

private:
    void StartWrite();
    std::deque<std::vector<std::uint8_t>> FWriteQueue; // the I/O thread's
};

// What both back-ends keep alike: the lock, the open session and the rate. Each back-end's
// state derives from it; AsioComm.cpp writes and sets the rate over it.
struct TCommCore {
    TCommCore() = default;
    virtual ~TCommCore() = default;
    TCommCore(const TCommCore &) = delete;
    TCommCore &operator=(const TCommCore &) = delete;

    // Serialises open, close, writes and rate changes between the worker and a canceller.
    std::mutex Lock;
    std::unique_ptr<TCommSession> Session; // set while open
    std::atomic<std::int32_t> BaudRate{9600};

    // Lock held: writes were queued behind the port, and someone must finish them.
    virtual void WritesQueued() {}
};

// The port's handle as the platform calls take it.
long long HandleValue(asio::serial_port &port);

// Opens comm.CommName at rate, 8N1 without flow control, locked for this process, modem lines
// down, asking for low latency; sets comm.OpenWarning. Throws ECommOpenError.
std::unique_ptr<TCommSession> OpenCommSession(TComm &comm, std::int32_t rate);
// The platform's own set-up of a port just opened (read time-outs or a descriptor that never
// blocks, flow control); an error leaves the port to be closed.
asio::error_code SetUpCommPort(asio::serial_port &port, const TComm &comm);
// Stops nothing: the caller has stopped the I/O thread. Releases and closes the port.
void CloseCommSession(TCommSession &session);
// The open port's rate, at once; the pending read is not touched.
void SetSessionRate(TCommSession &session, std::int32_t rate);
// Whether the open port takes rate at all; current is in force again on return.
bool SessionTakesRate(TCommSession &session, std::int32_t rate, std::int32_t current);

} // namespace qx715
