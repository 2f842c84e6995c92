// The real clock.
#include "link/transport/LinkTime.h"

#include <thread>

namespace qx715 {

namespace {

// Backs TLinkTime with TLinkClock and a real thread sleep; a time already past does not block.
class TRealTime final : public TLinkTime {
public:
    TLinkClock::time_point Now() override { return TLinkClock::now(); }
    void SleepUntil(TLinkClock::time_point until) override { std::this_thread::sleep_until(until); }
};

} // namespace

TLinkTime &TLinkTime::Real() {
    // Built on first call, then shared.
    static TRealTime time;
    return time;
}

} // namespace qx715
