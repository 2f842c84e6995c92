// One row of the station's live view.
#include "StationRowText.h"

#include "ProgressFormat.h"

#include <cstdio>

namespace qx715::cli {

namespace {

std::string Fit(const std::string &text, std::size_t width) {
    if (text.size() <= width)
        return text + std::string(width - text.size(), ' ');
    // The end of a by-id name (serial number, interface) tells adapters apart; keep it.
    std::string cut(1, '~');
    // With width 10, a 14-character text becomes '~' and its last 9 characters; width must be at
    // least 1 here.
    cut.append(text, text.size() - (width - 1), width - 1);
    return cut;
}

} // namespace

std::string SlotStep(const TStationSlot &slot) {
    if (slot.State == TSlotState::ssProbing)
        return "probing";
    if (slot.State == TSlotState::ssRunning)
        return StateName(slot.Row);
    // StartJob sets the trace path, so an empty one means the slot got no further than its probe.
    if (slot.Row.TracePath.empty())
        return "probed";
    return slot.State == TSlotState::ssDone ? "done" : "ended";
}

std::string StationRow(const TStationSlot &slot, TClock::time_point now, std::size_t adapterWidth,
                       std::size_t width) {
    const bool job = slot.State == TSlotState::ssRunning || !slot.Row.TracePath.empty();
    // An ended job's rate is taken at its end time, or it would sink with each redraw.
    const TClock::time_point at = slot.IsOver() ? slot.Row.Ended : now;
    char figures[64] = "";
    if (job) {
        const int percent = slot.Row.Total > 0 ? Percent(slot.Row.Done, slot.Row.Total) : 0;
        std::snprintf(figures, sizeof figures, "%3d %%  %11s  %2d", percent,
                      FormatRate(slot.Row.Rate(at)).c_str(), slot.Row.Retries);
    } else {
        // Blanks of 5, 11 and 2 characters match the widths above, so the result column stays
        // aligned.
        std::snprintf(figures, sizeof figures, "%5s  %11s  %2s", "", "", "");
    }
    std::string result = slot.IsOver() ? SlotResultText(slot) : "";
    if (slot.State == TSlotState::ssFailed && !slot.Row.ErrorText.empty())
        result += ": " + slot.Row.ErrorText;
    std::string row = Fit(slot.Adapter, adapterWidth) + "  " + Fit(SlotStep(slot), 10) + "  " +
                      figures + "  " + result;
    // Trimmed before the length check, so trailing blanks alone never cause a cut; at width 80 a
    // row of 80 becomes 79, and width 0 means no limit.
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    // A wrapped row would break the next redraw's cursor moves.
    if (width > 0 && row.size() >= width)
        row.resize(width - 1);
    return row;
}

} // namespace qx715::cli
