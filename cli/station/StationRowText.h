// The text pieces of one station row, shared by the terminal and the plain view.
#pragma once

#include "StationSlot.h"

#include <string>

namespace qx715::cli {

// What the slot is doing: "probing", "connecting", "sending", "finishing"; once over "done",
// "ended" (a job that failed) or "probed" (no job).
std::string SlotStep(const TStationSlot &slot);

// "ADAPTER  STEP  PCT  RATE  RETRIES  RESULT", the adapter cut so the row stays within width.
std::string StationRow(const TStationSlot &slot, TClock::time_point now, std::size_t adapterWidth,
                       std::size_t width);

} // namespace qx715::cli
