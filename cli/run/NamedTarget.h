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
struct TNamedPort {
    std::string Port;
    bool operator==(const TNamedPort &) const = default;
};

// --udp HOST:PORT or [IPv6]:PORT.
struct TNamedPeer {
    std::string Text;      // as typed, the job's label
    std::string Host;      // without the brackets
    std::string PortText;  // as typed, for the trace's name
    std::int32_t Port = 0; // 1..65535
    bool operator==(const TNamedPeer &) const = default;
};

// --port auto: the one port whose device answers as the instrument.
struct TNamedAutoPort {
    bool operator==(const TNamedAutoPort &) const = default;
};

// --port by-id:PATTERN: the ports of the adapters whose names match.
struct TNamedById {
    std::string Text; // as typed, for the message when no adapter matches
    std::string Pattern;
    bool operator==(const TNamedById &) const = default;
};

using TNamedTarget = std::variant<TNamedPort, TNamedPeer, TNamedAutoPort, TNamedById>;

// What one value names; nothing when it is refused, and then problem holds the whole usage
// message ("--udp localhost: the port is missing (...)").
std::optional<TNamedTarget> ParseTarget(const TGivenTarget &given, std::string &problem);

// Every value in argument order; nothing at the first refused one, with its message.
std::optional<std::vector<TNamedTarget>> ParseTargets(const std::vector<TGivenTarget> &given,
                                                      std::string &problem);

} // namespace qx715::cli
