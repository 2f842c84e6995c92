// Where a job's link goes: the port and rate, or the UDP peer.
#pragma once

#include "link/protocol/CommTypes.h"

#include <cstdint>
#include <string>

namespace qx715 {

// What a job reads from the front-end when it starts.
struct TLinkSettings {
    std::string PortName;                      // serial device name, or "TCP/IP" for the UDP link
    std::int32_t BaudRate = DEFAULT_BAUD_RATE; // operator's rate
    std::string NetHost;                       // UDP peer, used when PortName is "TCP/IP"
    std::int32_t NetPort = 0;

    // The one reader of the UDP link's port name.
    bool IsUdp() const { return PortName == NET_PORT_NAME; }
};

} // namespace qx715
