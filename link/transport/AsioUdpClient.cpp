// UDP client on Asio.
#include "link/transport/AsioUdpClient.h"

#include "link/protocol/CommExceptions.h"
#include "link/transport/UdpPeer.h"

#include <asio/buffer.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace qx715 {

TAsioUdpClient::TAsioUdpClient() = default;

TAsioUdpClient::~TAsioUdpClient() {
    Deactivate();
}

void TAsioUdpClient::SetActive(bool active) {
    Deactivate();
    if (!active)
        return;
    if (Host.empty() || Port <= 0 || Port > 65535)
        throw Exception("No UDP peer given (host \"" + Host + "\", port " + std::to_string(Port) +
                            ")",
                        {TCauseKind::ckNetwork, {}, Host + ":" + std::to_string(Port)});
    auto session = std::make_unique<TSession>();
    asio::error_code ec;
    const auto peer = ResolveUdpPeer(session->Io, Host, Port, ec);
    if (!peer)
        throw Exception("Cannot resolve UDP peer " + Host + ": " + ec.message(),
                        {TCauseKind::ckNetwork, ec, Host + ":" + std::to_string(Port)});
    session->Socket.open(peer->protocol(), ec);
    if (!ec)
        session->Socket.connect(*peer, ec);
    if (ec) {
        throw Exception("Cannot reach UDP peer " + Host + ":" + std::to_string(Port) + ": " +
                            ec.message(),
                        {TCauseKind::ckNetwork, ec, Host + ":" + std::to_string(Port)});
    }
    std::lock_guard<std::mutex> lock(FLock);
    FSession = std::move(session);
    // A cancel or a close before this activation is over; one that comes from now on counts.
    FCancelled = false;
    FWait.Clear();
    FActive = true;
}

void TAsioUdpClient::Deactivate() {
    std::unique_lock<std::mutex> lock(FLock);
    if (FClosing) {
        // Another thread is closing it: done once that has.
        FReceiverLeft.wait(lock, [this] { return !FClosing; });
        return;
    }
    FActive = false;
    if (!FSession)
        return;
    FClosing = true;
    if (FReceiving) {
        FWait.Stop(static_cast<TNativeSocket>(FSession->Socket.native_handle()));
        FReceiverLeft.wait(lock, [this] { return !FReceiving; });
    }
    asio::error_code ignored;
    FSession->Socket.close(ignored);
    FSession.reset();
    FClosing = false;
    FReceiverLeft.notify_all();
}

void TAsioUdpClient::CancelReceive() {
    // The flag first: a receiver that finds the wake-up checks the flag after clearing it.
    FCancelled = true;
    std::lock_guard<std::mutex> lock(FLock);
    FWait.Stop(FSession && !FClosing ? static_cast<TNativeSocket>(FSession->Socket.native_handle())
                                     : NO_SOCKET);
}

void TAsioUdpClient::SendBuffer(const std::uint8_t *bytes, std::size_t length) {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FSession || FClosing)
        throw Exception("UDP client is not active", {TCauseKind::ckNetwork, {}, Host});
    asio::error_code ec;
    FSession->Socket.send(asio::buffer(bytes, length), 0, ec);
    if (ec)
        throw Exception("Socket error: " + ec.message(),
                        {TCauseKind::ckNetwork, ec, Host + ":" + std::to_string(Port)});
}

std::size_t TAsioUdpClient::ReceiveBuffer(std::uint8_t *buffer, std::size_t size,
                                          int milliseconds) {
    return ReceiveUntil(buffer, size,
                        TLinkClock::now() + std::chrono::milliseconds(std::max(0, milliseconds)));
}

std::size_t TAsioUdpClient::ReceiveUntil(std::uint8_t *buffer, std::size_t size,
                                         TLinkClock::time_point deadline) {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        if (FCancelled || FClosing)
            return 0;
        // Inactive, nothing can come: only a cancel ends the wait early.
        const TNativeSocket socket =
            FSession ? static_cast<TNativeSocket>(FSession->Socket.native_handle()) : NO_SOCKET;
        FReceiving = true;
        lock.unlock();
        std::error_code ec;
        std::ptrdiff_t got = -1;
        const TUdpWait::TReady ready =
            FWait.Receive(socket, FDatagram.data(), FDatagram.size(), deadline, got, ec);
        lock.lock();
        FReceiving = false;
        if (FClosing) {
            FReceiverLeft.notify_all();
            return 0;
        }
        if (ready == TUdpWait::TReady::urTimedOut)
            return 0;
        if (ready == TUdpWait::TReady::urWoken) {
            // A wake-up left over from a close; a cancel's is seen at the top.
            if (!FCancelled)
                FWait.Clear();
            continue;
        }
        if (ec)
            throw Exception("Socket error: " + ec.message(),
                            {TCauseKind::ckNetwork, ec, Host + ":" + std::to_string(Port)});
        // Nothing after all, an empty datagram, one longer than any answer, or a socket stopped
        // by a cancel (seen at the top): dropped, and the wait goes on.
        if (got <= 0 || static_cast<std::size_t>(got) > MAX_DATAGRAM)
            continue;
        const std::size_t n = std::min(size, static_cast<std::size_t>(got));
        std::memcpy(buffer, FDatagram.data(), n);
        return n;
    }
}

} // namespace qx715
