// The link's clock: the real one for jobs, a virtual one where tests simulate the line.
#pragma once

#include <chrono>

namespace qx715 {

using TLinkClock = std::chrono::steady_clock;

class TLinkTime {
public:
    virtual ~TLinkTime() = default;
    virtual TLinkClock::time_point Now() = 0;
    virtual void SleepUntil(TLinkClock::time_point until) = 0;

    // The steady clock and a real sleep.
    static TLinkTime &Real();
};

} // namespace qx715
