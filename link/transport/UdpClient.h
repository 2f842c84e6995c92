// The UDP client the engine uses in network mode: one connected socket to the peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qx715 {

class TUdpClient {
public:
    virtual ~TUdpClient() = default;

    std::string Host;
    std::int32_t Port = 0;

    // Activating resolves Host:Port and connects the socket to it, so only that peer's
    // datagrams are received. Throws Exception when the peer is missing or cannot be reached.
    virtual void SetActive(bool active) = 0;
    virtual bool Active() const = 0;
    // Sends the bytes as one datagram. Throws Exception on a socket error.
    virtual void SendBuffer(const std::uint8_t *bytes, std::size_t length) = 0;
    // Waits at most milliseconds for one datagram, copies at most size bytes of it into buffer
    // and returns the count copied; 0 when none came. Throws Exception on a socket error.
    virtual std::size_t ReceiveBuffer(std::uint8_t *buffer, std::size_t size, int milliseconds) = 0;
};

} // namespace qx715
