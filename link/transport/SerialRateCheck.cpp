// The serial rate check: the link's rule first (it holds on every platform), then the serial
// layer's.
#include "link/transport/SerialRateCheck.h"

#include "link/protocol/LinkRate.h"
#include "link/transport/PortRates.h"

namespace qx715 {

namespace {

// The rates people pick and adapters offer; the message names those that work here.
constexpr std::int32_t USUAL_RATES[] = {1200,    2400,    4800,    9600,    14400,   19200,
                                        38400,   57600,   115200,  128000,  230400,  256000,
                                        460800,  500000,  576000,  921600,  1000000, 1152000,
                                        1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

} // namespace

TSerialRateCheck CheckSerialRate(std::int32_t rate) {
    TSerialRateCheck check;
    for (const std::int32_t usual : USUAL_RATES)
        if (LinkRateWorks(usual) && PortLayerRate(usual) != TPortLayerRate::plRefuses)
            check.WorkingRates.push_back(usual);
    const TPortLayerRate layer = PortLayerRate(rate);
    if (!LinkRateWorks(rate))
        check.Verdict = TRateVerdict::rvTooSlow;
    else if (layer == TPortLayerRate::plRefuses)
        check.Verdict = TRateVerdict::rvPortCannotSet;
    check.OpenedPortDecides = layer == TPortLayerRate::plAfterOpen;
    return check;
}

} // namespace qx715
