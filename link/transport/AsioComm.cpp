// Serial port on Asio.
#include "AsioComm.h"

#include "CommExceptions.h"
#include "Platform.h"

#include <asio/buffer.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <cstring>
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#endif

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

TAsioComm::TAsioComm() {
#ifndef _WIN32
    if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
#endif
}

TAsioComm::~TAsioComm() {
    StopComm();
#ifndef _WIN32
    ::close(FWake[0]);
    ::close(FWake[1]);
#endif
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
    // The reader polls and reads the descriptor itself; a read must never wait.
    const int fdFlags = fcntl(port.native_handle(), F_GETFL);
    if (!ec && (fdFlags < 0 || fcntl(port.native_handle(), F_SETFL, fdFlags | O_NONBLOCK) != 0))
        ec = asio::error_code(errno, asio::error::get_system_category());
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
#ifdef _WIN32
    {
        std::lock_guard<std::mutex> rx(FRxLock);
        FReceived.clear();
        FRxOpen = true;
    }
    StartRead();
    // Keeps the I/O thread reading while no write is queued.
    FIoThread = std::thread([this, work = asio::make_work_guard(FSession->Io)] {
        (void)work;
        FSession->Io.run();
    });
#endif
}

#ifndef _WIN32
void TAsioComm::RunIoThread() {
    // Runs only while writes are queued: an I/O thread waiting on the port all the time would
    // be woken by every answer that the worker reads itself.
    std::lock_guard<std::mutex> io(FIoLock);
    if (FIoRunning)
        return;
    if (FIoThread.joinable())
        FIoThread.join();
    FSession->Io.restart();
    FIoRunning = true;
    FIoThread = std::thread([this] {
        for (;;) {
            FSession->Io.run();
            std::lock_guard<std::mutex> io(FIoLock);
            if (FIoStopping || FQueuedWrites == 0) {
                FIoRunning = false;
                return;
            }
            FSession->Io.restart();
        }
    });
}
#endif

void TAsioComm::StopComm() {
    std::unique_lock<std::mutex> lock(FLock);
    if (!FSession)
        return;
#ifndef _WIN32
    if (FReading) {
        const char wake = 'w';
        (void)!::write(FWake[1], &wake, 1);
        FReaderLeft.wait(lock, [this] { return !FReading; });
        if (!FSession)
            return; // the reader's own thread closed it meanwhile
    }
#endif
    Close();
}

void TAsioComm::Close() {
#ifndef _WIN32
    {
        std::lock_guard<std::mutex> io(FIoLock);
        FIoStopping = true;
    }
#endif
    FSession->Io.stop();
    if (FIoThread.joinable())
        FIoThread.join();
#ifndef _WIN32
    FIoStopping = false;
    FIoRunning = false;
#endif
    PlatformReleasePort(HandleValue(FSession->Port));
    asio::error_code ignored;
    FSession->Port.close(ignored);
    FSession.reset();
    // The writes posted but never run went with the I/O context.
    FWriteQueue.clear();
    FQueuedWrites = 0;
#ifdef _WIN32
    {
        std::lock_guard<std::mutex> rx(FRxLock);
        FReceived.clear();
        FRxOpen = false;
    }
    FRxCond.notify_all();
#endif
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
#ifndef _WIN32
    RunIoThread();
#endif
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

#ifdef _WIN32
std::size_t TAsioComm::ReadCommData(std::uint8_t *buffer, std::size_t size,
                                    TClock::time_point deadline) {
    std::unique_lock<std::mutex> lock(FRxLock);
    FRxCond.wait_until(lock, deadline, [this] { return !FReceived.empty() || !FRxOpen; });
    if (FReceived.empty() || size == 0)
        return 0;
    std::vector<std::uint8_t> &chunk = FReceived.front();
    const std::size_t n = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    if (n == chunk.size())
        FReceived.pop_front();
    else
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void TAsioComm::StartRead() {
    FSession->Port.async_read_some(
        asio::buffer(FReadBuf), [this](const asio::error_code &ec, std::size_t n) {
            if (ec)
                return; // closed or unplugged: nothing more will come
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> rx(FRxLock);
                    FReceived.emplace_back(FReadBuf.begin(), FReadBuf.begin() + n);
                }
                FRxCond.notify_all();
            }
            StartRead();
        });
}
#else
std::size_t TAsioComm::ReadCommData(std::uint8_t *buffer, std::size_t size,
                                    TClock::time_point deadline) {
    std::unique_lock<std::mutex> lock(FLock);
    if (!FSession || size == 0)
        return 0;
    const int fd = FSession->Port.native_handle();
    const auto take = [&]() -> std::size_t {
        const ssize_t got = ::read(fd, buffer, size);
        if (got > 0)
            return static_cast<std::size_t>(got);
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            FSession->Dead = true;
        return 0;
    };
    // Nothing to wait for: only what is there already.
    if (deadline <= TClock::now())
        return FSession->Dead ? 0 : take();
    // A device that went away makes the port readable for ever: then only a stop or the
    // deadline ends the wait, so a dead port costs no processor time.
    const nfds_t count = FSession->Dead ? 1 : 2;
    FReading = true;
    lock.unlock();
    pollfd fds[2] = {{FWake[0], POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        const auto left = std::max(TClock::duration::zero(), deadline - TClock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        if (ppoll(fds, count, &timeout, nullptr) >= 0 || errno != EINTR)
            break;
    }
    lock.lock();
    FReading = false;
    FReaderLeft.notify_all();
    if (fds[0].revents != 0) {
        char drained[16];
        while (::read(FWake[0], drained, sizeof drained) > 0) {
        }
    }
    if (!FSession)
        return 0; // stopped meanwhile
    if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
        return take();
    return 0;
}
#endif

bool TAsioComm::RateSupported(std::int32_t rate) {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FSession)
        return true;
    using base = asio::serial_port_base;
    asio::error_code ec, ignored;
    FSession->Port.set_option(base::baud_rate(static_cast<unsigned>(rate)), ec);
    FSession->Port.set_option(base::baud_rate(static_cast<unsigned>(FBaudRate.load())), ignored);
    return !ec;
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
