#include "cli/platform/PortList.h"

#include "link/transport/SerialPorts.h"
#include "station/text/DisplayText.h"

#include <algorithm>

namespace qx715::cli {

std::vector<std::string> SystemPorts() {
    std::vector<std::string> paths;
    for (const TSerialPort &port : ListSerialPorts())
        paths.push_back(port.Path);
    return paths;
}

std::vector<std::string> PortLines(const std::vector<std::string> &paths) {
    const std::vector<TSerialPort> system = ListSerialPorts();
    std::size_t width = 0;
    for (const std::string &path : paths)
        width = std::max(width, path.size());
    std::vector<std::string> lines;
    for (const std::string &path : paths) {
        auto found = std::find_if(system.begin(), system.end(),
                                  [&](const TSerialPort &p) { return p.Path == path; });
        // The description is the adapter's by-id name: from the device, so made printable.
        std::string line = Printable(path);
        // Paths of 12 and 14 characters get 4 and 2 spaces, so both descriptions start after 16. A
        // port without a description gets no trailing spaces.
        if (found != system.end() && !found->Description.empty())
            line += std::string(width - path.size() + 2, ' ') + Printable(found->Description);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace qx715::cli
