// One port's engine with its sink, and how its end becomes the port's row; shared by the runner
// of a fixed list of ports and the station's.
#pragma once

#include "CommThread.h"
#include "JobEvents.h"
#include "JobObserver.h"
#include "JobRequest.h"
#include "LinkTarget.h"
#include "PortRow.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qx715::cli {

struct TJobTarget;

// The error text of a job whose port went away under it (an adapter pulled): the instrument
// stopped answering (communication error), and no power cycle brings the port back.
inline constexpr const char *PORT_WENT_AWAY_TEXT = "the port went away";

struct TPortJob {
    TPortJob(std::size_t index, TEventQueue &queue) : Observer(index, queue), Engine(Observer) {}

    TJobObserver Observer;
    TCommThread Engine; // declared last: it ends before the sink it calls goes away
    bool SawFile = false;
    bool RateChangeSent = false; // the instrument may have moved to the job's rate
};

// The engine's request for one target: the job with this target's link, rate and trace; the
// image is shared with every other target's request.
TJobRequest EngineRequest(const TJobRequest &request, const TJobTarget &target, std::int32_t baud);

// What a running job's event changes in its row, the same for every view: the start, the bytes
// of earlier transfers and the current one, the status, the retries, whether the file went out.
void FollowJobEvent(TPortRow &row, TPortJob &job, const TJobEvent &ev);

// The warning line of a jeWarning or jeTraceNotSaved event about the port called label; empty
// for any other event.
std::string JobWarningText(const std::string &label, const TJobEvent &ev);

// The outcome of one port's job (its end event ev) and its exit status.
void EndRow(TPortRow &row, TPortJob &job, const TJobEvent &ev, std::uint8_t jobCode,
            const TLinkTarget &link, std::int32_t baud);

} // namespace qx715::cli
