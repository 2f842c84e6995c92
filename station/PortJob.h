// One port's engine with its sink, and what its events make of the port's row; the same for a
// fixed list of ports and for the station.
#pragma once

#include "link/engine/CommThread.h"
#include "link/engine/JobRequest.h"
#include "link/engine/JobSink.h"
#include "link/transport/LinkSettings.h"
#include "station/EventQueue.h"
#include "station/JobObserver.h"
#include "station/StationWarning.h"
#include "station/rules/JobRow.h"
#include "station/rules/PortRow.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qx715 {

struct TPortJob {
    TPortJob(std::size_t index, TEventQueue &queue) : Observer(index, queue), Engine(Observer) {}

    TJobObserver Observer;
    TCommThread Engine; // declared last: it ends before the sink it calls goes away
};

// True for a serial link whose port is not there any more (an adapter pulled); looked at
// without opening it.
bool PortGone(const TLinkSettings &link);

// The engine's request for one port: the job with this port's link, rate and trace; the image
// is shared with every other port's request.
TJobRequest EngineRequest(const TJobRequest &request, const TLinkSettings &link,
                          const std::string &tracePath, std::int32_t baud);

// The station's warning of a TJobWarning or TJobTraceNotSaved about the port called label, with
// the trace the job was saving; nothing for any other event.
std::optional<TStationWarning> JobWarningOf(const std::string &label, const std::string &trace,
                                            const TJobEvent &event);

// The outcome of one port's job from its end (TJobDone or TJobFailed) and its exit status.
// Looks at the port (whether it is still there, who may open it) for the hints.
void EndRow(TPortRow &row, const TJobEvent &end, TClock::time_point at, std::uint8_t jobCode,
            const TLinkSettings &link, std::int32_t baud);

} // namespace qx715
