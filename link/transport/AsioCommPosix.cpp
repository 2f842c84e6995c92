// The POSIX serial back-end: the job's thread reads the port itself, waiting inside a blocking
// read of a second descriptor (woken by a signal), and for the last stretch before a deadline in
// ppoll beside a wake-up pipe; an I/O thread runs only while writes are queued.
#include "link/transport/AsioComm.h"
#include "link/transport/AsioCommSession.h"
#include "link/transport/Platform.h"
#include "link/transport/SerialReadWait.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qx715 {

// Lock also covers the reader's checks.
struct TAsioComm::TImpl final : TCommCore {
    std::condition_variable ReaderLeft;
    bool Reading = false;  // a ReadCommData is waiting on the port; close only once it has left
    bool Stopping = false; // a StopComm waits for that reader to leave
    pthread_t Reader{};    // its thread, while Reading
    TSerialReadWait ReadWait;
    std::thread IoThread;
    int Wake[2] = {-1, -1}; // a byte here lets a waiting reader go before the port closes
    std::mutex IoLock;      // the I/O thread's comings and goings
    bool IoRunning = false;
    bool IoStopping = false;

    void RunIoThread(); // Lock held
    void Close();       // Lock held, port open
    void WritesQueued() override { RunIoThread(); }
};

TCommCore &TAsioComm::Core() const {
    return *FImpl;
}

long long HandleValue(asio::serial_port &port) {
    return port.native_handle();
}

asio::error_code SetUpCommPort(asio::serial_port &port, const TComm &) {
    asio::error_code ec;
    port.set_option(
        asio::serial_port_base::flow_control(asio::serial_port_base::flow_control::none), ec);
    // The reader polls and reads the descriptor itself; a read must never wait.
    const int fdFlags = fcntl(port.native_handle(), F_GETFL);
    if (!ec && (fdFlags < 0 || fcntl(port.native_handle(), F_SETFL, fdFlags | O_NONBLOCK) != 0))
        ec = asio::error_code(errno, asio::error::get_system_category());
    return ec;
}

TAsioComm::TAsioComm() : FImpl(std::make_unique<TImpl>()) {
    if (pipe2(FImpl->Wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
}

TAsioComm::~TAsioComm() {
    StopComm();
    ::close(FImpl->Wake[0]);
    ::close(FImpl->Wake[1]);
}

void TAsioComm::StartComm() {
    std::lock_guard<std::mutex> lock(FImpl->Lock);
    if (FImpl->Session)
        FImpl->Close();
    FImpl->Session = OpenCommSession(*this, FImpl->BaudRate);
    FImpl->ReadWait.Open(FImpl->Session->Port.native_handle());
}

void TAsioComm::TImpl::RunIoThread() {
    // Runs only while writes are queued: an I/O thread waiting on the port all the time would
    // be woken by every answer that the worker reads itself.
    std::lock_guard<std::mutex> io(IoLock);
    if (IoRunning)
        return;
    if (IoThread.joinable())
        IoThread.join();
    Session->Io.restart();
    IoRunning = true;
    IoThread = std::thread([this] {
        for (;;) {
            Session->Io.run();
            std::lock_guard<std::mutex> io(IoLock);
            if (IoStopping || Session->QueuedWrites == 0) {
                IoRunning = false;
                return;
            }
            Session->Io.restart();
        }
    });
}

void TAsioComm::StopComm() {
    std::unique_lock<std::mutex> lock(FImpl->Lock);
    if (!FImpl->Session)
        return;
    if (FImpl->Reading) {
        FImpl->Stopping = true;
        const char wake = 'w';
        (void)!::write(FImpl->Wake[1], &wake, 1);
        // The pipe ends a ppoll; a read is ended by the kick, sent again until the reader has
        // left, as one that comes just before the read starts is lost.
        while (FImpl->Reading) {
            TSerialReadWait::Kick(FImpl->Reader);
            FImpl->ReaderLeft.wait_for(lock, std::chrono::milliseconds(1),
                                       [this] { return !FImpl->Reading; });
        }
        FImpl->Stopping = false;
        // A reader woken inside its read left the byte: the next wait must not find it.
        char drained[16];
        while (::read(FImpl->Wake[0], drained, sizeof drained) > 0) {
        }
        if (!FImpl->Session)
            return; // the reader's own thread closed it meanwhile
    }
    FImpl->Close();
}

void TAsioComm::TImpl::Close() {
    {
        std::lock_guard<std::mutex> io(IoLock);
        IoStopping = true;
    }
    Session->Io.stop();
    if (IoThread.joinable())
        IoThread.join();
    IoStopping = false;
    IoRunning = false;
    ReadWait.Close();
    CloseCommSession(*Session);
    // The writes posted but never run go with the session.
    Session.reset();
}

std::size_t TAsioComm::ReadCommData(std::uint8_t *buffer, std::size_t size,
                                    TLinkClock::time_point deadline) {
    TImpl &impl = *FImpl;
    std::unique_lock<std::mutex> lock(impl.Lock);
    if (!impl.Session || size == 0)
        return 0;
    TCommSession &session = *impl.Session;
    const int fd = session.Port.native_handle();
    const auto take = [&]() -> std::size_t {
        const ssize_t got = ::read(fd, buffer, size);
        if (got > 0)
            return static_cast<std::size_t>(got);
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            impl.Session->Dead = true;
        return 0;
    };
    // Nothing to wait for: only what is there already. One reading of the clock serves the
    // first read as well: it is made on every block.
    TLinkClock::time_point now = TLinkClock::now();
    if (deadline <= now)
        return session.Dead ? 0 : take();
    impl.Reading = true;
    impl.Reader = pthread_self();
    const auto leave = [&impl](std::size_t n) {
        impl.Reading = false;
        impl.ReaderLeft.notify_all();
        return n;
    };
    // Inside the read while a whole slice fits before the deadline: an answer then costs this
    // one call.
    for (; impl.ReadWait.Usable() && !session.Dead && TSerialReadWait::Fits(deadline - now);
         now = TLinkClock::now()) {
        lock.unlock();
        std::size_t n = 0;
        const TSerialReadWait::TRead read = impl.ReadWait.Read(buffer, size, n, now);
        lock.lock();
        if (impl.Stopping)
            return leave(0);
        if (read == TSerialReadWait::TRead::rdBytes)
            return leave(n);
        if (read == TSerialReadWait::TRead::rdFailed)
            session.Dead = true;
        if (read == TSerialReadWait::TRead::rdQuiet) {
            // A device that went away reads as nothing at once; the descriptor that never
            // blocks tells (take marks it dead), and the rest of this wait is in ppoll.
            n = take();
            if (n > 0)
                return leave(n);
            break;
        }
    }
    // A device that went away makes the port readable for ever: then only a stop or the
    // deadline ends the wait, so a dead port costs no processor time.
    const nfds_t count = session.Dead ? 1 : 2;
    lock.unlock();
    pollfd fds[2] = {{impl.Wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        const auto left = std::max(TLinkClock::duration::zero(), deadline - TLinkClock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        if (ppoll(fds, count, &timeout, nullptr) >= 0 || errno != EINTR)
            break;
    }
    lock.lock();
    const bool stopped = impl.Stopping;
    leave(0);
    if (fds[0].revents != 0) {
        char drained[16];
        while (::read(impl.Wake[0], drained, sizeof drained) > 0) {
        }
    }
    if (!impl.Session || stopped)
        return 0; // stopped meanwhile
    if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
        return take();
    return 0;
}

} // namespace qx715
