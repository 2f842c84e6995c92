// The serial ports this machine has, for both front-ends' port lists. On Windows the "COM"
// names of the registry's serial-port map, in the order the registry gives them; on Linux
// the tty devices with hardware behind them, in name order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx715 {

struct TSerialPort {
    std::string Name;        // what the operator sees: "COM3", "ttyUSB0"
    std::string Path;        // what the link opens and QX715.ini stores: "COM3", "/dev/ttyUSB0"
    std::string Description; // the adapter's /dev/serial/by-id name, the registry's device
};

std::vector<TSerialPort> ListSerialPorts();

#ifndef _WIN32
// The Linux rules over a tty class folder (/sys/class/tty), a by-id folder
// (/dev/serial/by-id) and the device folder (/dev), so they can run on a made-up tree.
std::vector<TSerialPort> ListSerialPortsIn(const std::string &ttyClassDir,
                                           const std::string &byIdDir, const std::string &devDir);
#endif

// The name to show for a path to open: its last component ("/dev/ttyUSB0" -> "ttyUSB0").
std::string PortDisplayName(std::string_view path);

// The Windows rule for registry data: not empty and "COM" in any letter case first.
bool IsComName(std::string_view data);

// Name order with numbers by value: ttyS2 before ttyS10.
bool PortNameLess(std::string_view a, std::string_view b);

} // namespace qx715
