// Turns --port and --udp arguments into engine settings and per-port names.
#include "LinkTarget.h"

#include "CommTypes.h"

#include <charconv>

namespace qx715::cli {

// Turns one port argument into a TLinkTarget: the text as typed for the label, the engine
// settings, and a name fit for a file name. SerialTarget takes its text unchecked, while UdpTarget
// parses it and yields nothing when it is malformed. Both get their name from DeviceNameOf, which
// drops a device prefix and maps unusual characters to '-', so /dev/pts/5 becomes pts-5.
std::string DeviceNameOf(const std::string &port) {
    std::string name = port;
    bool stripped = false;
    for (const char *prefix : {"/dev/", "\\\\.\\"})
        if (name.rfind(prefix, 0) == 0) {
            name.erase(0, std::char_traits<char>::length(prefix));
            stripped = true;
        }
    // A port outside /dev (a link to one, say) is known by its last name.
    if (!stripped && name.find_last_of("/\\") != std::string::npos)
        name = name.substr(name.find_last_of("/\\") + 1);
    for (char &c : name) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!safe) c = '-';
    }
    return name.empty() ? "port" : name;
}

TLinkTarget SerialTarget(const std::string &port) {
    TLinkTarget target;
    target.Label = port;
    target.DeviceName = DeviceNameOf(port);
    target.Settings.PortName = port;
    return target;
}

std::optional<TLinkTarget> UdpTarget(const std::string &text) {
    // The last colon splits host from port, so [::1]:5000 gives [::1] and 5000; a colon at
    // position 0 would leave no host.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt; // a bare IPv6 address needs brackets to tell its port apart
    }
    int port = 0;
    // Parsing must consume the whole text, so 5000x fails, and a number too large for int sets ec.
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
        return std::nullopt;
    TLinkTarget target;
    target.Label = text;
    target.DeviceName = DeviceNameOf("udp-" + host + "-" + portText);
    target.Settings.PortName = NET_PORT_NAME;
    target.Settings.NetHost = host;
    target.Settings.NetPort = port;
    return target;
}

} // namespace qx715::cli
