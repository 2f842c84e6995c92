// The UDP link: our UDP client, one datagram a request and one an answer. Answers add no
// trace line.
#pragma once

#include "TraceWords.h"
#include "Transport.h"
#include "UdpClient.h"

#include <array>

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

    void DropPending() override;
    void Send(const std::uint8_t *frame, std::size_t length) override;
    TAnswerWait WaitAnswer(int timeout, TAnswerJudge &judge, TAnswerFrame &answer) override;
    void Listen(TLinkClock::time_point until) override;
    // Leaves the client alone: the wait in progress ends by itself.
    void Cancel() override {}

private:
    // Waits until the deadline for one datagram; its length, 0 when none came.
    std::size_t Receive(TLinkClock::time_point deadline);

    TUdpClient &FUdp;
    int FReceiveWaitMs;
    std::array<std::uint8_t, RX_BUFFER_SIZE> FDatagram{};
};

} // namespace qx715
