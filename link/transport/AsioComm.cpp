// Serial port on Asio: what both back-ends do alike.
#include "link/transport/AsioComm.h"
#include "link/protocol/CommExceptions.h"
#include "link/transport/AsioCommSession.h"
#include "link/transport/Platform.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

namespace qx715 {

// Opens, sets up and closes the port, and sends queued blocks one after another. QueueWrite raises
// QueuedWrites on the caller's thread before it posts its copy, so a later write that finds the
// count above zero queues behind it. The deque itself is touched only by handlers that Io runs.
// StartWrite then chains one async_write to the next until the deque is empty. A failed open
// throws and hands out no session.
void TCommSession::QueueWrite(const std::uint8_t *bytes, std::size_t length) {
    ++QueuedWrites;
    asio::post(Io, [this, data = std::vector<std::uint8_t>(bytes, bytes + length)]() mutable {
        FWriteQueue.push_back(std::move(data));
        // With an older block still in front, its completion handler starts this one; a second
        // async_write now could mix their bytes.
        if (FWriteQueue.size() == 1)
            StartWrite();
    });
}

void TCommSession::StartWrite() {
    // The buffer only points into the front block, which therefore stays queued until the handler
    // runs.
    asio::async_write(Port, asio::buffer(FWriteQueue.front()),
                      [this](const asio::error_code &ec, std::size_t) {
                          if (ec) {
                              // Only blocks already in the deque are uncounted: with 3 there and 1
                              // still posted, 4 becomes 1.
                              QueuedWrites -= static_cast<int>(FWriteQueue.size());
                              FWriteQueue.clear();
                              return;
                          }
                          FWriteQueue.pop_front();
                          --QueuedWrites;
                          if (!FWriteQueue.empty())
                              StartWrite();
                      });
}

namespace {

// Asio's own system category compares equal to no std::errc; the cause is told in the
// system's terms, so that front-ends can ask it what it was.
std::error_code SystemCause(const asio::error_code &ec) {
    if (ec.category() == asio::error::get_system_category())
        return {ec.value(), std::system_category()};
    return ec;
}

} // namespace

std::unique_ptr<TCommSession> OpenCommSession(TComm &comm, std::int32_t rate) {
    comm.OpenWarning.clear();
    auto session = std::make_unique<TCommSession>();
    asio::serial_port &port = session->Port;
    const std::string &name = comm.CommName;
    asio::error_code ec;
    port.open(name, ec);
    if (ec)
        throw ECommOpenError("Cannot open " + name + ": " + ec.message(),
                             {TCauseKind::ckPort, SystemCause(ec), name});
    if (!PlatformLockPort(HandleValue(port))) {
        asio::error_code ignored;
        port.close(ignored);
        throw ECommOpenError(
            "Cannot open " + name + ": the port is in use by another program",
            {TCauseKind::ckPort, std::make_error_code(std::errc::device_or_resource_busy), name});
    }
    using base = asio::serial_port_base;
    // Whatever the port held before, the instrument speaks 8N1 without flow control.
    port.set_option(base::baud_rate(static_cast<unsigned>(rate)), ec);
    if (!ec)
        port.set_option(base::character_size(8), ec);
    if (!ec)
        port.set_option(base::parity(base::parity::none), ec);
    if (!ec)
        port.set_option(base::stop_bits(base::stop_bits::one), ec);
    if (!ec)
        ec = SetUpCommPort(port, comm);
    if (ec) {
        PlatformReleasePort(HandleValue(port));
        asio::error_code ignored;
        port.close(ignored);
        throw ECommOpenError("Cannot set up " + name + ": " + ec.message(),
                             {TCauseKind::ckPort, SystemCause(ec), name});
    }
    PlatformClearModemLines(HandleValue(port));
    comm.OpenWarning = PlatformLowLatency(HandleValue(port), name);
    return session;
}

void CloseCommSession(TCommSession &session) {
    PlatformReleasePort(HandleValue(session.Port));
    asio::error_code ignored;
    session.Port.close(ignored);
}

void SetSessionRate(TCommSession &session, std::int32_t rate) {
    asio::error_code ignored;
    session.Port.set_option(asio::serial_port_base::baud_rate(static_cast<unsigned>(rate)),
                            ignored);
}

bool SessionTakesRate(TCommSession &session, std::int32_t rate, std::int32_t current) {
    using base = asio::serial_port_base;
    asio::error_code ec, ignored;
    session.Port.set_option(base::baud_rate(static_cast<unsigned>(rate)), ec);
    // Its result goes to ignored, so ec still answers for the trial rate.
    session.Port.set_option(base::baud_rate(static_cast<unsigned>(current)), ignored);
    return !ec;
}

bool TAsioComm::WriteCommData(const std::uint8_t *bytes, std::size_t length) {
    TCommCore &core = Core();
    std::lock_guard<std::mutex> lock(core.Lock);
    TCommSession *session = core.Session.get();
    if (!session || length == 0)
        return false;
    // With nothing queued ahead, the request goes out from this thread at once: handing it to
    // the I/O thread would cost a wake-up on every turnaround. What the port does not take at
    // once is queued behind.
    if (session->QueuedWrites == 0) {
        const std::size_t n = PlatformWriteNow(HandleValue(session->Port), bytes, length);
        bytes += n;
        length -= n;
        if (length == 0)
            return true;
    }
    session->QueueWrite(bytes, length);
    core.WritesQueued();
    return true;
}

std::int32_t TAsioComm::BaudRate() const {
    return Core().BaudRate;
}

void TAsioComm::SetBaudRate(std::int32_t rate) {
    TCommCore &core = Core();
    std::lock_guard<std::mutex> lock(core.Lock);
    core.BaudRate = rate;
    if (core.Session)
        SetSessionRate(*core.Session, rate);
}

bool TAsioComm::RateSupported(std::int32_t rate) {
    TCommCore &core = Core();
    std::lock_guard<std::mutex> lock(core.Lock);
    return !core.Session || SessionTakesRate(*core.Session, rate, core.BaudRate.load());
}

} // namespace qx715
