// The one rule for telling the operator to power-cycle an instrument that a failed or
// cancelled job may have left at another rate: fixed ports and the station alike.
#pragma once

#include <cstdint>
#include <string>

namespace qx715 {

struct TRateChangeFacts {
    bool Serial = false;       // UDP has no rate
    std::int32_t JobBaud = 0;  // the rate the job asked for
    bool Sent = false;         // the rate change's request went out
    bool Acknowledged = false; // the instrument said it moved
    bool Cancelled = false;    // the job ended by a cancel, not by the instrument falling silent
    bool PortGone = false;     // its port went away: the port is the trouble, not the rate
};

// For a job that did not succeed: the advice, or empty when there is none to give (no rate
// change went out, or the port itself went away). "is" when the instrument said it moved and
// the job was cancelled while it answered; "may" where the tool cannot know (no
// acknowledgement, or an instrument that fell silent may have restarted).
std::string PowerCycleAdvice(const TRateChangeFacts &facts);

} // namespace qx715
