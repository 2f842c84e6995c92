// Serial port on Asio.
#include "AsioComm.h"

#include "CommExceptions.h"
#include "Platform.h"

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

namespace qx715 {

namespace {

// The platform calls take a descriptor (POSIX) or a HANDLE (Windows) as one integer.
long long HandleValue(asio::serial_port &port) {
#ifdef _WIN32
    return reinterpret_cast<long long>(port.native_handle());
#else
    return port.native_handle();
#endif
}

} // namespace

TAsioComm::TAsioComm() = default;

TAsioComm::~TAsioComm() {
    StopComm();
}

void TAsioComm::StartComm() {
    std::lock_guard<std::mutex> lock(FLock);
    if (FSession)
        Close();
    OpenWarning.clear();
    auto session = std::make_unique<TSession>();
    asio::serial_port &port = session->Port;
    asio::error_code ec;
    port.open(CommName, ec);
    if (ec)
        throw ECommOpenError("Cannot open " + CommName + ": " + ec.message() +
                             PlatformPortOpenHint(CommName, ec.value()));
    if (!PlatformLockPort(HandleValue(port))) {
        asio::error_code ignored;
        port.close(ignored);
        throw ECommOpenError("Cannot open " + CommName + ": the port is in use by another program");
    }
    using base = asio::serial_port_base;
    // Whatever the port held before, the instrument speaks 8N1 without flow control.
    port.set_option(base::baud_rate(static_cast<unsigned>(FBaudRate.load())), ec);
    if (!ec)
        port.set_option(base::character_size(8), ec);
    if (!ec)
        port.set_option(base::parity(base::parity::none), ec);
    if (!ec)
        port.set_option(base::stop_bits(base::stop_bits::one), ec);
#ifdef _WIN32
    // Asio's open has already switched every kind of flow control off; its flow-control
    // option would raise DTR and RTS again. The read time-outs are the engine's: with a short
    // gap time-out a read ends, and the chunk is handed over, once the line falls quiet.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = static_cast<DWORD>(ReadIntervalTimeout);
    timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(ReadTotalTimeoutMultiplier);
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(ReadTotalTimeoutConstant);
    if (!ec && !SetCommTimeouts(port.native_handle(), &timeouts))
        ec = asio::error_code(static_cast<int>(GetLastError()), asio::error::get_system_category());
#else
    if (!ec)
        port.set_option(base::flow_control(base::flow_control::none), ec);
#endif
    if (ec) {
        PlatformReleasePort(HandleValue(port));
        asio::error_code ignored;
        port.close(ignored);
        throw ECommOpenError("Cannot set up " + CommName + ": " + ec.message());
    }
    PlatformClearModemLines(HandleValue(port));
    OpenWarning = PlatformLowLatency(HandleValue(port), CommName);
    FSession = std::move(session);
    StartRead();
    FIoThread = std::thread([this] { FSession->Io.run(); });
}

void TAsioComm::StopComm() {
    std::lock_guard<std::mutex> lock(FLock);
    if (FSession)
        Close();
}

void TAsioComm::Close() {
    FSession->Io.stop();
    if (FIoThread.joinable())
        FIoThread.join();
    PlatformReleasePort(HandleValue(FSession->Port));
    asio::error_code ignored;
    FSession->Port.close(ignored);
    FSession.reset();
    // The writes posted but never run went with the I/O context.
    FWriteQueue.clear();
    FQueuedWrites = 0;
}

bool TAsioComm::WriteCommData(const std::uint8_t *bytes, std::size_t length) {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FSession || length == 0)
        return false;
    // With nothing queued ahead, the request goes out from this thread at once: handing it to
    // the I/O thread would cost a wake-up on every turnaround. What the port does not take at
    // once is queued behind, as every write was before.
    if (FQueuedWrites == 0) {
        const std::size_t n = PlatformWriteNow(HandleValue(FSession->Port), bytes, length);
        bytes += n;
        length -= n;
        if (length == 0)
            return true;
    }
    ++FQueuedWrites;
    asio::post(FSession->Io,
               [this, data = std::vector<std::uint8_t>(bytes, bytes + length)]() mutable {
                   FWriteQueue.push_back(std::move(data));
                   if (FWriteQueue.size() == 1)
                       StartWrite();
               });
    return true;
}

void TAsioComm::SetBaudRate(std::int32_t rate) {
    std::lock_guard<std::mutex> lock(FLock);
    FBaudRate = rate;
    if (FSession) {
        // Only the descriptor's termios changes; the pending read is not touched.
        asio::error_code ignored;
        FSession->Port.set_option(asio::serial_port_base::baud_rate(static_cast<unsigned>(rate)),
                                  ignored);
    }
}

void TAsioComm::StartRead() {
    FSession->Port.async_read_some(asio::buffer(FReadBuf),
                                   [this](const asio::error_code &ec, std::size_t n) {
                                       if (ec)
                                           return; // closed or unplugged: nothing more will come
                                       if (n > 0 && OnReceiveData)
                                           OnReceiveData(FReadBuf.data(), n);
                                       StartRead();
                                   });
}

void TAsioComm::StartWrite() {
    asio::async_write(FSession->Port, asio::buffer(FWriteQueue.front()),
                      [this](const asio::error_code &ec, std::size_t) {
                          if (ec) {
                              FQueuedWrites -= static_cast<int>(FWriteQueue.size());
                              FWriteQueue.clear();
                              return;
                          }
                          FWriteQueue.pop_front();
                          --FQueuedWrites;
                          if (!FWriteQueue.empty())
                              StartWrite();
                      });
}

} // namespace qx715
