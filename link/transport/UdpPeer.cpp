// The UDP peer rule and the resolve it is applied to.
#include "link/transport/UdpPeer.h"

#include <algorithm>

namespace qx715 {

// Turns a host and port into the one endpoint a link talks to. ResolveUdpPeer gathers the
// resolver's endpoints, and PickUdpPeer chooses among them without any network access of its own.
std::optional<asio::ip::udp::endpoint>
PickUdpPeer(const std::vector<asio::ip::udp::endpoint> &addresses) {
    if (addresses.empty())
        return std::nullopt;
    const auto v4 = std::find_if(addresses.begin(), addresses.end(),
                                 [](const auto &a) { return a.address().is_v4(); });
    return v4 != addresses.end() ? *v4 : addresses.front();
}

std::optional<asio::ip::udp::endpoint> ResolveUdpPeer(asio::io_context &io, const std::string &host,
                                                      std::int32_t port, asio::error_code &error) {
    asio::ip::udp::resolver resolver(io);
    // numeric_service takes the port text as a number, with no service name lookup.
    const auto found = resolver.resolve(host, std::to_string(port),
                                        asio::ip::resolver_base::numeric_service, error);
    if (error)
        return std::nullopt;
    std::vector<asio::ip::udp::endpoint> addresses;
    // The resolver's order is kept because it decides: from IPv6, IPv4, IPv4 the second entry is
    // picked.
    for (const auto &entry : found)
        addresses.push_back(entry.endpoint());
    return PickUdpPeer(addresses);
}

} // namespace qx715
