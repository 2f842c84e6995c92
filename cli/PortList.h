// The serial ports of this machine, from the same source and with the same rules as the
// window's port list: device paths on POSIX systems, "COM" names on Windows.
#pragma once

#include <string>
#include <vector>

namespace qx715::cli {

std::vector<std::string> SystemPorts();

} // namespace qx715::cli
