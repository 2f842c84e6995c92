// The power-cycle advice after a job past its rate change.
#include "station/rules/PowerCycleAdvice.h"

#include "link/protocol/CommTypes.h"

namespace qx715 {

std::string PowerCycleAdvice(const TRateChangeFacts &facts) {
    // A job at the opening rate needs no advice even after an acknowledged change: the next job
    // opens the link at that same rate.
    if (!facts.Serial || !facts.Sent || facts.PortGone || facts.JobBaud == LINK_OPEN_BAUD)
        return {};
    // Either fact missing, the text says "may still be".
    const bool known = facts.Acknowledged && facts.Cancelled;
    return std::string(known ? "the instrument is at " : "the instrument may still be at ") +
           std::to_string(facts.JobBaud) + " baud, while every job opens the link at " +
           std::to_string(LINK_OPEN_BAUD) + ": power-cycle it before the next run";
}

} // namespace qx715
