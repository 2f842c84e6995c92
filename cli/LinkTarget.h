// Where one job goes: a serial port or a UDP peer, as given on the command line.
#pragma once

#include "CommObserver.h"

#include <optional>
#include <string>

namespace qx715::cli {

struct TLinkTarget {
    std::string Label;      // what the user typed: "/dev/ttyUSB0", "192.168.1.20:5000"
    std::string DeviceName; // file-name-safe short name: "ttyUSB0", "pts-5", "udp-192.168.1.20-5000"
    TLinkSettings Settings; // PortName, NetHost, NetPort; BaudRate filled by the caller
};

TLinkTarget SerialTarget(const std::string &port);

// HOST:PORT or [IPv6]:PORT with PORT 1..65535; nothing when the text is malformed.
std::optional<TLinkTarget> UdpTarget(const std::string &text);

// The short name used in per-port trace files.
std::string DeviceNameOf(const std::string &port);

} // namespace qx715::cli
