// The UDP link.
#include "UdpTransport.h"

namespace qx715 {

TUdpTransport::TUdpTransport(TUdpClient &udp, int receiveWaitMs)
    : FUdp(udp), FReceiveWaitMs(receiveWaitMs) {}

void TUdpTransport::Open(const TLinkSettings &settings, std::int32_t) {
    FUdp.Host = settings.NetHost;
    FUdp.Port = settings.NetPort;
    FUdp.SetActive(true);
}

void TUdpTransport::Close() {
    FUdp.SetActive(false);
}

std::size_t TUdpTransport::Receive(TLinkClock::time_point deadline) {
    const auto left = deadline - TLinkClock::now();
    // Rounded up, so a wait never ends before its deadline.
    const auto ms = left <= TLinkClock::duration::zero()
                        ? 0
                        : std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return FUdp.ReceiveBuffer(FDatagram.data(), FDatagram.size(), static_cast<int>(ms));
}

void TUdpTransport::DropPending() {
    while (FUdp.ReceiveBuffer(FDatagram.data(), FDatagram.size(), 0) > 0) {
    }
}

void TUdpTransport::Send(const std::uint8_t *frame, std::size_t length) {
    FUdp.SendBuffer(frame, length);
}

TAnswerWait TUdpTransport::WaitAnswer(int, TAnswerJudge &judge, TAnswerFrame &answer) {
    const auto deadline = TLinkClock::now() + std::chrono::milliseconds(FReceiveWaitMs);
    for (;;) {
        // The client waits the whole time it is given: nothing means nothing came in time.
        const std::size_t got = Receive(deadline);
        if (got == 0)
            return TAnswerWait::TimedOut;
        if (!AcceptDatagram(FDatagram.data(), got, answer))
            return TAnswerWait::NoAnswer;
        if (judge.Take(answer))
            return TAnswerWait::Answered;
        // Stale: the same attempt waits on, until its own deadline.
    }
}

void TUdpTransport::Listen(TLinkClock::time_point until) {
    while (TLinkClock::now() < until && Receive(until) > 0) {
    }
}

} // namespace qx715
