// The simulated instrument's network side: answers request datagrams on a UDP port.
#pragma once

#include "sim/SimDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx715::sim {

// Binds host:port (port 0: the system picks one) and runs one I/O thread that answers every
// request datagram to its sender, with the device's faults. Throws std::system_error when the
// address cannot be bound.
class TUdpSim {
public:
    explicit TUdpSim(TSimDevice &device, const std::string &host = "127.0.0.1",
                     std::uint16_t port = 0);
    ~TUdpSim();
    TUdpSim(const TUdpSim &) = delete;
    TUdpSim &operator=(const TUdpSim &) = delete;

    std::uint16_t Port() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qx715::sim
