// What a running job's events make of its port's row, before its end.
#pragma once

#include "link/engine/JobSink.h"
#include "station/rules/PortRow.h"
#include "station/rules/StationClock.h"

namespace qx715 {

// The error text of a job whose port went away under it (an adapter pulled): the instrument
// stopped answering (communication error), and no power cycle brings the port back.
inline constexpr const char *PORT_WENT_AWAY_TEXT = "the port went away";

// What a running job's event (not its end) changes in its row: the start, the bytes of earlier
// transfers and the current one, the status, the retries, whether the file went out.
void FollowJobEvent(TPortRow &row, const TJobEvent &event, TClock::time_point at);

// True for the two events that end a job.
bool IsJobEnd(const TJobEvent &event);

} // namespace qx715
