// The text pieces of one station row, shared by the terminal and the plain view.
#pragma once

#include "station/rules/StationSlot.h"

#include <string>
#include <vector>

namespace qx715::cli {

// What the slot is doing: "probing", "connecting", "sending", "finishing"; once over "done",
// "ended" (a job that failed) or "probed" (no job).
std::string SlotStep(const TStationSlot &slot);

// The columns of the rows drawn together, chosen so that every row fits within the terminal:
// the adapter name is shortened first (down to a readable minimum), then the rate goes, then
// the retries, then the name shrinks further; step, per cent and result always stay, the result
// in its short word where the long one does not fit.
struct TStationRowLayout {
    std::size_t Width = 80; // the terminal's columns; a row takes fewer
    std::size_t AdapterWidth = 7;
    bool Rate = true;
    bool Retries = true;
};
TStationRowLayout LayoutStationRows(const std::vector<const TStationSlot *> &slots,
                                    std::size_t columns);

// "ADAPTER  STEP  PCT  RATE  RETRIES  RESULT" within the layout's width, names from outside
// made printable.
std::string StationRow(const TStationSlot &slot, TClock::time_point now,
                       const TStationRowLayout &layout);

} // namespace qx715::cli
