// UDP client on Asio.
#include "AsioUdpClient.h"

#include "CommExceptions.h"

#include <asio/buffer.hpp>
#include <asio/ip/address.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace qx715 {

TAsioUdpClient::TAsioUdpClient() : FReceiveBuf(65536) {}

TAsioUdpClient::~TAsioUdpClient() {
    Deactivate();
}

void TAsioUdpClient::SetActive(bool active) {
    if (!active) {
        Deactivate();
        return;
    }
    Deactivate();
    FReceiveCancelled = false;
    if (Host.empty() || Port <= 0 || Port > 65535)
        throw Exception("No UDP peer given (host \"" + Host + "\", port " + std::to_string(Port) +
                        ")");
    auto session = std::make_unique<TSession>();
    asio::error_code ec;
    asio::ip::udp::resolver resolver(session->Io);
    // Either family: an IPv6 literal, or a name with only IPv6 addresses. A name with both
    // keeps to IPv4, as instruments on the network listen there.
    const auto endpoints =
        resolver.resolve(Host, std::to_string(Port), asio::ip::resolver_base::numeric_service, ec);
    if (ec || endpoints.empty())
        throw Exception("Cannot resolve UDP peer " + Host + ": " + ec.message());
    auto peer = endpoints.begin()->endpoint();
    for (const auto &entry : endpoints)
        if (entry.endpoint().address().is_v4()) {
            peer = entry.endpoint();
            break;
        }
    session->Socket.open(peer.protocol(), ec);
    if (!ec)
        session->Socket.connect(peer, ec);
    if (ec) {
        throw Exception("Cannot reach UDP peer " + Host + ":" + std::to_string(Port) + ": " +
                        ec.message());
    }
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.clear();
        FError.clear();
    }
    FSession = std::move(session);
    StartReceive();
    FIoThread = std::thread([this] { FSession->Io.run(); });
    FActive = true;
}

void TAsioUdpClient::Deactivate() {
    if (FSession) {
        FSession->Io.stop();
        if (FIoThread.joinable())
            FIoThread.join();
        FSession.reset();
    }
    FActive = false;
}

void TAsioUdpClient::SendBuffer(const std::uint8_t *bytes, std::size_t length) {
    if (!FActive)
        throw Exception("UDP client is not active");
    // Sends run on the I/O thread too: the socket is not to be used from two threads at once.
    asio::post(FSession->Io, [this, data = std::vector<std::uint8_t>(bytes, bytes + length)] {
        asio::error_code ec;
        FSession->Socket.send(asio::buffer(data), 0, ec);
        if (ec) {
            std::lock_guard<std::mutex> lock(FLock);
            FError = ec;
            FCond.notify_all();
        }
    });
}

std::size_t TAsioUdpClient::ReceiveBuffer(std::uint8_t *buffer, std::size_t size,
                                          int milliseconds) {
    std::unique_lock<std::mutex> lock(FLock);
    // No wait at all when none is asked for: a timed wait of 0 still costs a system call.
    if (milliseconds > 0)
        FCond.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return !FQueue.empty() || FError; });
    if (FError) {
        const auto ec = FError;
        FError.clear();
        throw Exception("Socket error: " + ec.message());
    }
    if (FQueue.empty())
        return 0;
    const std::vector<std::uint8_t> datagram = std::move(FQueue.front());
    FQueue.pop_front();
    const std::size_t n = std::min(size, datagram.size());
    std::memcpy(buffer, datagram.data(), n);
    return n;
}

void TAsioUdpClient::StartReceive() {
    FSession->Socket.async_receive(
        asio::buffer(FReceiveBuf), [this](const asio::error_code &ec, std::size_t n) {
            if (ec == asio::error::operation_aborted)
                return;
            {
                std::lock_guard<std::mutex> lock(FLock);
                if (ec)
                    FError = ec;
                else if (n <= MAX_DATAGRAM && FQueue.size() < MAX_QUEUED)
                    FQueue.emplace_back(FReceiveBuf.begin(),
                                        FReceiveBuf.begin() + static_cast<std::ptrdiff_t>(n));
            }
            FCond.notify_all();
            if (!ec || ec == asio::error::connection_refused)
                StartReceive();
        });
}

} // namespace qx715
