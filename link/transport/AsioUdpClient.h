// The UDP client on Asio: a socket connected to the peer, so datagrams of any other sender
// never reach us; one I/O thread queues received datagrams for ReceiveBuffer.
#pragma once

#include "UdpClient.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qx715 {

class TAsioUdpClient final : public TUdpClient {
public:
    TAsioUdpClient();
    ~TAsioUdpClient() override;

    void SetActive(bool active) override;
    bool Active() const override { return FActive; }
    void SendBuffer(const std::uint8_t *bytes, std::size_t length) override;
    std::size_t ReceiveBuffer(std::uint8_t *buffer, std::size_t size, int milliseconds) override;

private:
    void Deactivate();
    void StartReceive();

    // Datagrams waiting beyond this are dropped, so a flood cannot grow memory.
    static constexpr std::size_t MAX_QUEUED = 64;
    // No answer is longer than the answer buffer; a longer datagram is no answer at all.
    static constexpr std::size_t MAX_DATAGRAM = 4096;

    // One per activation: deactivating destroys it with every send still queued.
    struct TSession {
        asio::io_context Io;
        asio::ip::udp::socket Socket{Io};
    };

    std::unique_ptr<TSession> FSession; // set while active
    std::thread FIoThread;
    bool FActive = false;
    std::vector<std::uint8_t> FReceiveBuf; // I/O thread only

    std::mutex FLock; // guards the queue and the error
    std::condition_variable FCond;
    std::deque<std::vector<std::uint8_t>> FQueue;
    asio::error_code FError;
};

} // namespace qx715
