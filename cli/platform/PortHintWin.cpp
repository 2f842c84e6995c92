// Port failure explanations on Windows, where a port held by another program is "denied".
#include "PortHint.h"

#include "SerialPorts.h"

#include <algorithm>
#include <cctype>

namespace qx715::cli {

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

std::string PortOpenHint(const std::string &port, const std::string &errorText,
                         const TPortFacts &) {
    // Windows opens serial ports exclusively; a second opener gets "Access is denied".
    if (errorText.find("denied") != std::string::npos ||
        errorText.find("in use") != std::string::npos)
        return port + " is in use by another program; close it and try again";
    return {};
}

} // namespace qx715::cli
