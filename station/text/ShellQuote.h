// Arguments written so that the user's shell reads them back as they were.
#pragma once

#include <string>
#include <vector>

namespace qx715 {

// POSIX shells: as it is when it holds only safe characters, else in single quotes (an inner
// quote as '\''). Windows: in double quotes when it holds a space or a special character.
std::string ShellQuote(const std::string &arg);

// The arguments quoted and joined by spaces.
std::string ShellCommand(const std::vector<std::string> &args);

} // namespace qx715
