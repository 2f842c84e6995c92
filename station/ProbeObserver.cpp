// A probe's end onto the station's queue.
#include "station/ProbeObserver.h"

#include "station/DeviceProbe.h"
#include "station/PortJob.h"

namespace qx715 {

void TProbeObserver::JobEvent(const TJobEvent &event) {
    if (const auto *answer = std::get_if<TJobDeviceAnswer>(&event)) {
        FAnswer = answer->Payload;
        return;
    }
    if (IsJobEnd(event))
        FQueue.Push(TProbed{FIndex, FIdle, ProbeOutcome(FPort, event, FAnswer)});
}

} // namespace qx715
