// Serial port on Asio.
#include "AsioComm.h"

#include "CommExceptions.h"
#include "Platform.h"

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

namespace qx715 {

TAsioComm::TAsioComm() : FPort(FIo) {}

TAsioComm::~TAsioComm() { StopComm(); }

void TAsioComm::StartComm() {
    std::lock_guard<std::mutex> lock(FLock);
    if (FOpen)
        Close();
    asio::error_code ec;
    FPort.open(CommName, ec);
    if (ec)
        throw ECommOpenError("Cannot open " + CommName + ": " + ec.message() +
                             PlatformPortOpenHint(CommName, ec.value()));
    if (!PlatformLockPort(static_cast<long long>(FPort.native_handle()))) {
        asio::error_code ignored;
        FPort.close(ignored);
        throw ECommOpenError("Cannot open " + CommName +
                             ": the port is in use by another program");
    }
    using base = asio::serial_port_base;
    // Whatever the port held before, the instrument speaks 8N1 without flow control.
    FPort.set_option(base::baud_rate(static_cast<unsigned>(FBaudRate.load())), ec);
    if (!ec)
        FPort.set_option(base::character_size(8), ec);
    if (!ec)
        FPort.set_option(base::parity(base::parity::none), ec);
    if (!ec)
        FPort.set_option(base::stop_bits(base::stop_bits::one), ec);
    if (!ec)
        FPort.set_option(base::flow_control(base::flow_control::none), ec);
    if (ec) {
        asio::error_code ignored;
        FPort.close(ignored);
        throw ECommOpenError("Cannot set up " + CommName + ": " + ec.message());
    }
    PlatformClearModemLines(static_cast<long long>(FPort.native_handle()));
    FIo.restart();
    FOpen = true;
    StartRead();
    FIoThread = std::thread([this] { FIo.run(); });
}

void TAsioComm::StopComm() {
    std::lock_guard<std::mutex> lock(FLock);
    if (FOpen)
        Close();
}

void TAsioComm::Close() {
    FIo.stop();
    if (FIoThread.joinable())
        FIoThread.join();
    if (FPort.is_open())
        PlatformReleasePort(static_cast<long long>(FPort.native_handle()));
    asio::error_code ignored;
    FPort.close(ignored);
    FWriteQueue.clear();
    FOpen = false;
}

bool TAsioComm::WriteCommData(const std::uint8_t *bytes, std::size_t length) {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FOpen || length == 0)
        return false;
    asio::post(FIo, [this, data = std::vector<std::uint8_t>(bytes, bytes + length)]() mutable {
        FWriteQueue.push_back(std::move(data));
        if (FWriteQueue.size() == 1)
            StartWrite();
    });
    return true;
}

void TAsioComm::SetBaudRate(std::int32_t rate) {
    std::lock_guard<std::mutex> lock(FLock);
    FBaudRate = rate;
    if (FOpen) {
        // Only the descriptor's termios changes; the pending read is not touched.
        asio::error_code ignored;
        FPort.set_option(asio::serial_port_base::baud_rate(static_cast<unsigned>(rate)), ignored);
    }
}

void TAsioComm::StartRead() {
    FPort.async_read_some(asio::buffer(FReadBuf), [this](const asio::error_code &ec, std::size_t n) {
        if (ec)
            return; // closed or unplugged: nothing more will come
        if (n > 0 && OnReceiveData)
            OnReceiveData(FReadBuf.data(), n);
        StartRead();
    });
}

void TAsioComm::StartWrite() {
    asio::async_write(FPort, asio::buffer(FWriteQueue.front()),
                      [this](const asio::error_code &ec, std::size_t) {
                          if (ec) {
                              FWriteQueue.clear();
                              return;
                          }
                          FWriteQueue.pop_front();
                          if (!FWriteQueue.empty())
                              StartWrite();
                      });
}

} // namespace qx715
