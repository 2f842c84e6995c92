// Which address of a UDP host the link talks to. The link and the command line's check for two
// spellings of one instrument both ask here, so they cannot come to different answers.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx715 {

// The first IPv4 address, else the first one: a name with both keeps to IPv4, as instruments
// on the network listen there, while an IPv6 literal or a name with only IPv6 addresses still
// works. Nothing when there are none.
std::optional<asio::ip::udp::endpoint>
PickUdpPeer(const std::vector<asio::ip::udp::endpoint> &addresses);

// Resolves host (a name or a literal) with the numeric port and picks from what it leads to;
// nothing when it leads nowhere, and then error says why (it may be no error at all when the
// name resolved to no address).
std::optional<asio::ip::udp::endpoint> ResolveUdpPeer(asio::io_context &io, const std::string &host,
                                                      std::int32_t port, asio::error_code &error);

} // namespace qx715
