// The link's waits and pauses as one value, so tests can run fault trials in a fraction of
// real time; the defaults are the instrument's own.
#pragma once

#include "link/protocol/CommTypes.h"

#include <algorithm>

namespace qx715 {

struct TLinkTimings {
    int ResponseWaitMs = RESPONSE_TIMEOUT_MS;  // a serial attempt's wait for its answer
    int UdpReceiveMs = UDP_RECEIVE_TIMEOUT_MS; // a UDP attempt's wait for a datagram
    int PauseMs = LINK_PAUSE_MS;               // around port start, rate change, programming mode
    // Every answer that passes its checks is taken, as a bare stop-and-wait link would; only
    // for measuring the answer rule against it.
    bool BareAnswers = false;

    // Every value divided by divisor, none below floorMs (the pauses below floorMs / 10): a
    // loaded machine must still honour each wait.
    TLinkTimings Scaled(int divisor, int floorMs) const {
        TLinkTimings t;
        t.ResponseWaitMs = std::max(floorMs, ResponseWaitMs / divisor);
        t.UdpReceiveMs = std::max(floorMs, UdpReceiveMs / divisor);
        t.PauseMs = std::max(floorMs / 10, PauseMs / divisor);
        t.BareAnswers = BareAnswers;
        return t;
    }
};

} // namespace qx715
