// The Windows serial back-end: an I/O thread reads the port all the time (the driver's read
// time-outs end a read once the line falls quiet) and queues the chunks for the job's thread;
// it also finishes the writes.
#include "link/transport/AsioComm.h"
#include "link/transport/AsioCommSession.h"
#include "link/transport/Platform.h"

#include <asio/buffer.hpp>
#include <asio/executor_work_guard.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qx715 {

// The I/O thread runs all the time: queued writes need nothing more.
struct TAsioComm::TImpl final : TCommCore {
    std::thread IoThread;
    // Chunks read on the I/O thread wait here for the reader; a lock of their own, as Close
    // holds Lock while the I/O thread finishes.
    std::mutex RxLock;
    std::condition_variable RxCond;
    std::deque<std::vector<std::uint8_t>> Received;
    bool RxOpen = false;
    std::array<std::uint8_t, 2048> ReadBuf{}; // the I/O thread's

    void StartRead();
    void Close(); // Lock held, port open
};

TCommCore &TAsioComm::Core() const {
    return *FImpl;
}

long long HandleValue(asio::serial_port &port) {
    return reinterpret_cast<long long>(port.native_handle());
}

asio::error_code SetUpCommPort(asio::serial_port &port, const TComm &comm) {
    // Asio's open has already switched every kind of flow control off; its flow-control
    // option would raise DTR and RTS again. The read time-outs are the engine's: with a short
    // gap time-out a read ends, and the chunk is handed over, once the line falls quiet.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = static_cast<DWORD>(comm.ReadIntervalTimeout);
    timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(comm.ReadTotalTimeoutMultiplier);
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(comm.ReadTotalTimeoutConstant);
    if (!SetCommTimeouts(port.native_handle(), &timeouts))
        return asio::error_code(static_cast<int>(GetLastError()),
                                asio::error::get_system_category());
    return {};
}

TAsioComm::TAsioComm() : FImpl(std::make_unique<TImpl>()) {}

TAsioComm::~TAsioComm() {
    StopComm();
}

void TAsioComm::StartComm() {
    TImpl &impl = *FImpl;
    std::lock_guard<std::mutex> lock(impl.Lock);
    if (impl.Session)
        impl.Close();
    impl.Session = OpenCommSession(*this, impl.BaudRate);
    {
        std::lock_guard<std::mutex> rx(impl.RxLock);
        impl.Received.clear();
        impl.RxOpen = true;
    }
    impl.StartRead();
    // Keeps the I/O thread reading while no write is queued.
    impl.IoThread = std::thread([&impl, work = asio::make_work_guard(impl.Session->Io)] {
        (void)work;
        impl.Session->Io.run();
    });
}

void TAsioComm::StopComm() {
    std::lock_guard<std::mutex> lock(FImpl->Lock);
    if (FImpl->Session)
        FImpl->Close();
}

void TAsioComm::TImpl::Close() {
    Session->Io.stop();
    if (IoThread.joinable())
        IoThread.join();
    CloseCommSession(*Session);
    // The writes posted but never run go with the session.
    Session.reset();
    {
        std::lock_guard<std::mutex> rx(RxLock);
        Received.clear();
        RxOpen = false;
    }
    RxCond.notify_all();
}

std::size_t TAsioComm::ReadCommData(std::uint8_t *buffer, std::size_t size,
                                    TLinkClock::time_point deadline) {
    TImpl &impl = *FImpl;
    std::unique_lock<std::mutex> lock(impl.RxLock);
    impl.RxCond.wait_until(lock, deadline,
                           [&impl] { return !impl.Received.empty() || !impl.RxOpen; });
    if (impl.Received.empty() || size == 0)
        return 0;
    std::vector<std::uint8_t> &chunk = impl.Received.front();
    const std::size_t n = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    if (n == chunk.size())
        impl.Received.pop_front();
    else
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void TAsioComm::TImpl::StartRead() {
    Session->Port.async_read_some(
        asio::buffer(ReadBuf), [this](const asio::error_code &ec, std::size_t n) {
            if (ec)
                return; // closed or unplugged: nothing more will come
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> rx(RxLock);
                    Received.emplace_back(ReadBuf.begin(), ReadBuf.begin() + n);
                }
                RxCond.notify_all();
            }
            StartRead();
        });
}

} // namespace qx715
