// Turns the ports and peers of --port and --udp into engine settings and per-port names.
#include "cli/run/LinkTarget.h"

#include "cli/run/NamedTarget.h"
#include "link/protocol/CommTypes.h"
#include "link/transport/UdpPeer.h"

#include <filesystem>

namespace qx715::cli {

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
        // Bytes of UTF-8 sequences (Chinese port names) stay: the file name stays readable.
        const auto byte = static_cast<unsigned char>(c);
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
                          byte >= 0x80;
        if (c == ' ')
            c = '_';
        else if (!safe)
            c = '-';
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

TLinkTarget UdpTarget(const TNamedPeer &peer) {
    TLinkTarget target;
    target.Label = peer.Text;
    target.DeviceName = DeviceNameOf("udp-" + peer.Host + "-" + peer.PortText);
    target.Settings.PortName = NET_PORT_NAME;
    target.Settings.NetHost = peer.Host;
    target.Settings.NetPort = peer.Port;
    return target;
}

std::string TargetIdentity(const TLinkTarget &target) {
    if (target.Settings.IsUdp()) {
        std::string host = target.Settings.NetHost;
        asio::io_context io;
        asio::error_code ec;
        // The address the link will talk to. A name that does not resolve fails the job later;
        // here it is only compared as typed.
        if (const auto peer = ResolveUdpPeer(io, host, target.Settings.NetPort, ec))
            host = peer->address().to_string();
        return "udp " + host + " " + std::to_string(target.Settings.NetPort);
    }
    std::string name = target.Settings.PortName;
#ifdef _WIN32
    // COM3, com3 and \\.\COM3 are one port.
    if (name.rfind("\\\\.\\", 0) == 0)
        name.erase(0, 4);
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return "serial " + name;
#else
    // A link to a device (a udev name, a simulator's link) is the device it leads to.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(name, ec);
    return "serial " + (ec ? name : real.string());
#endif
}

} // namespace qx715::cli
