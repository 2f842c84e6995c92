// The UDP link: our UDP client, one datagram a request and one an answer. Answers add no
// trace line.
#pragma once

#include "link/trace/TraceWords.h"
#include "link/transport/Transport.h"
#include "link/transport/UdpClient.h"

namespace qx715 {

class TUdpTransport final : public TTransport {
public:
    TUdpTransport(TUdpClient &udp, int receiveWaitMs);

    void SetReceiveWait(int ms) { FReceiveWaitMs = ms; }

    void Open(const TLinkSettings &settings, std::int32_t rate) override;
    void Close() override;
    std::string OpenedText() const override { return TRACE_UDP_OPENED; }
    std::string ClosedText() const override { return TRACE_UDP_CLOSED; }

    bool Serial() const override { return false; }
    // The caller's time-out is not used: an attempt waits for one datagram.
    int AttemptWaitMs(int) const override { return FReceiveWaitMs; }

    void Send(const std::uint8_t *frame, std::size_t length) override;
    std::size_t Receive(std::uint8_t *buffer, std::size_t size,
                        TLinkClock::time_point deadline) override;
    // A receive in progress ends at once.
    void Cancel() override { FUdp.CancelReceive(); }

private:
    TUdpClient &FUdp;
    int FReceiveWaitMs;
};

} // namespace qx715
