// The one check of a serial job's rate, before anything is opened: fast enough for the link
// (LinkRate.h) and settable by the serial layer (PortRates.h). The command line and the
// station call it; the words are theirs.
#pragma once

#include <cstdint>
#include <vector>

namespace qx715 {

enum class TRateVerdict {
    rvWorks,         // go on; where OpenedPortDecides, the port may still refuse it once open
    rvTooSlow,       // a block and its answer cannot cross the line within one answer wait
    rvPortCannotSet, // the serial layer has no such rate
};

struct TSerialRateCheck {
    TRateVerdict Verdict = TRateVerdict::rvWorks;
    // The serial layer leaves the rate to the opened port (Windows): a refusal comes from the
    // job, as "the port does not take ... baud".
    bool OpenedPortDecides = false;
    // The usual rates that pass both checks here, lowest first, for the message.
    std::vector<std::int32_t> WorkingRates;
};

TSerialRateCheck CheckSerialRate(std::int32_t rate);

} // namespace qx715
