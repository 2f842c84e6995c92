// The UDP link.
#include "link/transport/UdpTransport.h"

namespace qx715 {

// Hands each transport call to the UDP client, which is held by reference and so must outlive this
// object.
TUdpTransport::TUdpTransport(TUdpClient &udp, int receiveWaitMs)
    : FUdp(udp), FReceiveWaitMs(receiveWaitMs) {}

void TUdpTransport::Open(const TLinkSettings &settings, std::int32_t) {
    // Host and port go in before SetActive(true), which resolves and connects from them. The rate
    // has no use here.
    FUdp.Host = settings.NetHost;
    FUdp.Port = settings.NetPort;
    FUdp.SetActive(true);
}

void TUdpTransport::Close() {
    FUdp.SetActive(false);
}

void TUdpTransport::Send(const std::uint8_t *frame, std::size_t length) {
    FUdp.SendBuffer(frame, length);
}

std::size_t TUdpTransport::Receive(std::uint8_t *buffer, std::size_t size,
                                   TLinkClock::time_point deadline) {
    return FUdp.ReceiveUntil(buffer, size, deadline);
}

} // namespace qx715
