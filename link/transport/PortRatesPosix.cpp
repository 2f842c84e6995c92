// The POSIX serial layer's speeds: the termios constants Asio maps rates to, asked of Asio on a
// termios of our own, so no port is touched and no list is kept twice.
#include "link/transport/PortRates.h"

#include <asio/serial_port_base.hpp>

#include <termios.h>

namespace qx715 {

TPortLayerRate PortLayerRate(std::int32_t rate) {
    if (rate <= 0)
        return TPortLayerRate::plRefuses;
    termios settings{};
    asio::error_code ec;
    asio::serial_port_base::baud_rate(static_cast<unsigned>(rate)).store(settings, ec);
    return ec ? TPortLayerRate::plRefuses : TPortLayerRate::plTakes;
}

} // namespace qx715
