// The one clock the station's rules are told the time by.
#pragma once

#include <chrono>

namespace qx715 {

using TClock = std::chrono::steady_clock;

} // namespace qx715
