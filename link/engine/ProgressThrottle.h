// Which progress reports reach the front-end: at most one every 71 ms (whole milliseconds),
// and always the one that ends a transfer. Pure state, time passed in.
#pragma once

#include "link/protocol/CommTypes.h"

#include <cstdint>

namespace qx715 {

class TProgressThrottle {
public:
    // A report of done bytes of total at nowMs; true when it is to be posted (it then counts
    // as the last one posted).
    bool Due(std::int64_t nowMs, std::int32_t done, std::int32_t total) {
        // Either way round: the clock the window once followed was the wall clock, which may
        // step back.
        const std::int64_t elapsed = nowMs > FLastMs ? nowMs - FLastMs : FLastMs - nowMs;
        if (elapsed <= PROGRESS_THROTTLE_MS && done < total)
            return false;
        FLastMs = nowMs;
        return true;
    }

private:
    std::int64_t FLastMs = 0; // of the last report posted
};

} // namespace qx715
