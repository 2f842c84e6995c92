// The UDP client on Asio: a socket connected to the peer, so datagrams of any other sender
// never reach us. The calling thread sends and receives on the socket itself: no I/O thread
// and no hand-off between threads on the way of a request or an answer.
//
// Threads: SetActive, SendBuffer and the receives come from one thread at a time (the job's
// worker); CancelReceive and SetActive(false) may come from any other, and end a receive in
// progress at once.
#pragma once

#include "link/transport/UdpClient.h"
#include "link/transport/UdpWait.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qx715 {

class TAsioUdpClient final : public TUdpClient {
public:
    TAsioUdpClient();
    ~TAsioUdpClient() override;

    void SetActive(bool active) override;
    bool Active() const override { return FActive; }
    void SendBuffer(const std::uint8_t *bytes, std::size_t length) override;
    std::size_t ReceiveBuffer(std::uint8_t *buffer, std::size_t size, int milliseconds) override;
    std::size_t ReceiveUntil(std::uint8_t *buffer, std::size_t size,
                             TLinkClock::time_point deadline) override;
    void CancelReceive() override;

private:
    void Deactivate();

    // No answer is longer than the answer buffer; a longer datagram is no answer at all.
    static constexpr std::size_t MAX_DATAGRAM = 4096;

    // One per activation.
    struct TSession {
        asio::io_context Io;
        asio::ip::udp::socket Socket{Io};
    };

    TUdpWait FWait;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FActive{false};

    // Guards the session against a close from another thread while the worker uses it.
    std::mutex FLock;
    std::condition_variable FReceiverLeft;
    bool FReceiving = false; // a receive waits on the socket; close only once it has left
    bool FClosing = false;   // a close waits for that receive to leave
    std::unique_ptr<TSession> FSession; // set while active
    // A datagram one byte longer than any answer is known to be too long.
    std::array<std::uint8_t, MAX_DATAGRAM + 1> FDatagram{};
};

} // namespace qx715
