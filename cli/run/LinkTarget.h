// Where one job goes: a serial port or a UDP peer, as given on the command line.
#pragma once

#include "link/transport/LinkSettings.h"

#include <string>

namespace qx715::cli {

struct TNamedPeer;

struct TLinkTarget {
    std::string Label; // what the user typed: "/dev/ttyUSB0", "192.168.1.20:5000"
    std::string
        DeviceName; // file-name-safe short name: "ttyUSB0", "pts-5", "udp-192.168.1.20-5000"
    TLinkSettings Settings; // PortName, NetHost, NetPort; BaudRate filled by the caller
};

TLinkTarget SerialTarget(const std::string &port);

// Its short name keeps the port as typed.
TLinkTarget UdpTarget(const TNamedPeer &peer);

// The short name used in per-port trace files: separators become "-", spaces "_"; letters of
// any script stay as they are.
std::string DeviceNameOf(const std::string &port);

// What the target reaches, so two spellings of one port compare equal: the device a serial
// name leads to, the address a UDP host resolves to (as the link picks it) and its port.
std::string TargetIdentity(const TLinkTarget &target);

} // namespace qx715::cli
