// The Windows serial layer hands any rate to the driver (the DCB holds a plain number); many
// drivers take only some, which only the opened port tells.
#include "link/transport/PortRates.h"

namespace qx715 {

TPortLayerRate PortLayerRate(std::int32_t rate) {
    return rate <= 0 ? TPortLayerRate::plRefuses : TPortLayerRate::plAfterOpen;
}

} // namespace qx715
