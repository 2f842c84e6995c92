// The serial ports of this machine as the command line lists them: the same list as the
// window's, by the paths the link opens.
#pragma once

#include <string>
#include <vector>

namespace qx715::cli {

std::vector<std::string> SystemPorts();

// One line a port: its path and, where the system has one, its description, in columns.
std::vector<std::string> PortLines(const std::vector<std::string> &paths);

} // namespace qx715::cli
