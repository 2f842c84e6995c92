// Where a job is to go, as --port and --udp say it: each value read once into what it names,
// for the set-up to turn into the ports and peers the runner takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qx715::cli {

enum class TTargetOption { toPort, toUdp };

// One --port or --udp value as typed.
struct TGivenTarget {
    TTargetOption Option = TTargetOption::toPort;
    std::string Text;
};

// --port NAME: a serial port by its name.
struct TSerialPortSpec {
    std::string Port;
    bool operator==(const TSerialPortSpec &) const = default;
};

// --udp HOST:PORT or [IPv6]:PORT.
struct TUdpPeerSpec {
    std::string Text;      // as typed, the job's label
    std::string Host;      // without the brackets
    std::string PortText;  // as typed, for the trace's name
    std::int32_t Port = 0; // 1..65535
    bool operator==(const TUdpPeerSpec &) const = default;
};

// --port auto: the one port whose device answers as the instrument.
struct TAutoPortSpec {
    bool operator==(const TAutoPortSpec &) const = default;
};

// --port by-id:PATTERN: the ports of the adapters whose names match.
struct TByIdPortSpec {
    std::string Text; // as typed, for the message when no adapter matches
    std::string Pattern;
    bool operator==(const TByIdPortSpec &) const = default;
};

using TTargetSpec = std::variant<TSerialPortSpec, TUdpPeerSpec, TAutoPortSpec, TByIdPortSpec>;

// What one value names; nothing when it is refused, and then problem holds the whole usage
// message ("--udp localhost: the port is missing (...)").
std::optional<TTargetSpec> ParseTargetSpec(const TGivenTarget &given, std::string &problem);

// Every value in argument order; nothing at the first refused one, with its message.
std::optional<std::vector<TTargetSpec>> ParseTargetSpecs(const std::vector<TGivenTarget> &given,
                                                         std::string &problem);

} // namespace qx715::cli
