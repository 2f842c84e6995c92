// A try at opening a port that has just appeared, to tell a refusal that passes by itself (see
// OpenRetry.h) from one that lasts before the probe's engine opens it for real.
#pragma once

#include <string>
#include <system_error>

namespace qx715 {

// Opens the port at path and closes it again; the system's error when it cannot be opened.
std::error_code TryOpenPort(const std::string &path);

} // namespace qx715
