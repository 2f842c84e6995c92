// The UDP client the engine uses in network mode: one connected socket to the peer.
#pragma once

#include "link/transport/LinkTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
    // Waits until deadline for one datagram, copies at most size bytes of it into buffer and
    // returns the count copied; 0 when none came by then or CancelReceive was called. Throws
    // Exception on a socket error.
    virtual std::size_t ReceiveUntil(std::uint8_t *buffer, std::size_t size,
                                     TLinkClock::time_point deadline) {
        // In slices, so that a cancel is seen soon even by a client that cannot be woken.
        for (;;) {
            if (FReceiveCancelled)
                return 0;
            const auto left = deadline - TLinkClock::now();
            const auto ms = left <= TLinkClock::duration::zero()
                                ? 0
                                : std::chrono::ceil<std::chrono::milliseconds>(left).count();
            const int slice = static_cast<int>(std::min<std::int64_t>(ms, 50));
            const std::size_t got = ReceiveBuffer(buffer, size, slice);
            if (got > 0 || slice == ms)
                return FReceiveCancelled ? 0 : got;
        }
    }
    // From any thread: a ReceiveUntil in progress returns 0 at once, and so does every later one
    // until the next SetActive(true).
    virtual void CancelReceive() { FReceiveCancelled = true; }

protected:
    std::atomic<bool> FReceiveCancelled{false};
};

} // namespace qx715
