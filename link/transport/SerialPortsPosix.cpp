// The port list on Linux from sysfs: a tty with a device behind it is a serial port, except a
// legacy ttyS slot whose UART type reads 0 (no chip there). Other POSIX systems list nothing.
#include "link/transport/SerialPorts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace qx715 {

namespace fs = std::filesystem;

namespace {

// 0 in the UART type attribute is the serial core's "unknown port": an empty legacy slot.
bool HasNoUart(const fs::path &tty) {
    std::ifstream type(tty / "type");
    int value = -1;
    return type && (type >> value) && value == 0;
}

// Device name -> by-id name, for the adapters udev has named.
std::map<std::string, std::string> ByIdNames(const std::string &byIdDir) {
    std::map<std::string, std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(byIdDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (linkError)
            continue;
        const std::string device = target.filename().string();
        // Several links for one device (one per interface name): the first in name order.
        const std::string name = it->path().filename().string();
        auto found = names.find(device);
        if (found == names.end() || name < found->second)
            names[device] = name;
    }
    return names;
}

} // namespace

std::vector<TSerialPort> ListSerialPortsIn(const std::string &ttyClassDir,
                                           const std::string &byIdDir, const std::string &devDir) {
    std::vector<TSerialPort> ports;
    const std::map<std::string, std::string> byId = ByIdNames(byIdDir);
    std::error_code ec;
    for (fs::directory_iterator it(ttyClassDir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path tty = it->path();
        std::error_code deviceError;
        // Consoles, pseudo-terminals and the like have no device behind them.
        if (!fs::exists(tty / "device", deviceError) || HasNoUart(tty))
            continue;
        const std::string name = tty.filename().string();
        TSerialPort port{name, (fs::path(devDir) / name).string(), ""};
        if (auto found = byId.find(name); found != byId.end())
            port.Description = found->second;
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(), [](const TSerialPort &a, const TSerialPort &b) {
        return PortNameLess(a.Name, b.Name);
    });
    return ports;
}

std::vector<TSerialPort> ListSerialPorts() {
    return ListSerialPortsIn("/sys/class/tty", "/dev/serial/by-id", "/dev");
}

} // namespace qx715
