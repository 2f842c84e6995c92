// Which rates the serial layer can set at all, asked before any port is opened: POSIX knows
// its fixed list of speeds; on Windows the rate goes to the driver as it is, and only the
// opened port can say whether it takes it. PortRatesPosix.cpp, PortRatesWin.cpp.
#pragma once

#include <cstdint>

namespace qx715 {

enum class TPortLayerRate {
    plTakes,     // every port can be set to it
    plRefuses,   // no port can be set to it
    plAfterOpen, // the port itself decides once it is open
};

TPortLayerRate PortLayerRate(std::int32_t rate);

} // namespace qx715
