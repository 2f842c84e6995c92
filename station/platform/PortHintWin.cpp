// Port failure explanations on Windows, where a port held by another program is "denied".
#include "station/platform/PortHint.h"

#include "link/transport/SerialPorts.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace qx715 {

namespace {

std::string ComName(std::string port) {
    if (port.rfind("\\\\.\\", 0) == 0)
        port.erase(0, 4);
    std::transform(port.begin(), port.end(), port.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return port;
}

} // namespace

TPortFacts GatherPortFacts(const std::string &port) {
    TPortFacts facts;
    // A port is there while the registry's serial-port map lists it.
    for (const TSerialPort &listed : ListSerialPorts())
        facts.Exists = facts.Exists || ComName(listed.Path) == ComName(port) ||
                       ComName(listed.Name) == ComName(port);
    return facts;
}

bool NotASerialPort(const std::string &) {
    return false; // the registry lists serial ports only
}

std::string PortOpenHint(const std::string &port, const TFailureCause &cause, const TPortFacts &) {
    // Windows opens serial ports exclusively: a second opener is denied access, or finds the
    // port shared; our own lock says busy.
    const std::error_code &ec = cause.Code;
    const bool system = ec.category() == std::system_category();
    if ((system && (ec.value() == ERROR_ACCESS_DENIED || ec.value() == ERROR_SHARING_VIOLATION)) ||
        ec == std::errc::device_or_resource_busy)
        return port + " is in use by another program; close it and try again";
    return {};
}

} // namespace qx715
