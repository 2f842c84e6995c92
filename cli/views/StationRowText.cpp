// One row of the station's live view, and the columns the rows of one picture share.
#include "cli/views/StationRowText.h"

#include "cli/views/ProgressFormat.h"
#include "station/text/DisplayText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace qx715::cli {

namespace {

constexpr std::size_t MAX_ADAPTER_WIDTH = 44;
// Shorter than this a by-id name no longer tells adapters apart; only the narrowest terminals
// cut it further.
constexpr std::size_t READABLE_ADAPTER_WIDTH = 16;
constexpr std::size_t LEAST_ADAPTER_WIDTH = 4;
constexpr std::size_t STEP_WIDTH = 10;   // "connecting"
constexpr std::size_t PERCENT_WIDTH = 5; // "100 %"
constexpr std::size_t RATE_WIDTH = 11;   // "10.2 KiB/s"
constexpr std::size_t RETRIES_WIDTH = 2;
constexpr std::size_t GAP = 2;

bool HasJob(const TStationSlot &slot) {
    return slot.State == TSlotState::ssRunning || !slot.Row.TracePath.empty();
}

std::string LongResult(const TStationSlot &slot) {
    if (!slot.IsOver())
        return {};
    std::string result = SlotResultText(slot);
    if (slot.State == TSlotState::ssFailed && !slot.Row.ErrorText.empty() && !slot.Cancelled)
        result += ": " + slot.Row.ErrorText;
    return Printable(result);
}

// Columns from the row's start to its result, without the adapter.
std::size_t FixedWidth(const TStationRowLayout &layout) {
    return GAP + STEP_WIDTH + GAP + PERCENT_WIDTH + (layout.Rate ? GAP + RATE_WIDTH : 0) +
           (layout.Retries ? GAP + RETRIES_WIDTH : 0);
}

} // namespace

std::string SlotStep(const TStationSlot &slot) {
    if (slot.State == TSlotState::ssProbing)
        return "probing";
    if (slot.State == TSlotState::ssRunning)
        return StateName(slot.Row);
    if (slot.Row.TracePath.empty())
        return "probed";
    return slot.State == TSlotState::ssDone ? "done" : "ended";
}

TStationRowLayout LayoutStationRows(const std::vector<const TStationSlot *> &slots,
                                    std::size_t columns) {
    TStationRowLayout layout;
    layout.Width = columns;
    std::size_t names = 7, results = 0;
    for (const TStationSlot *slot : slots) {
        names = std::max(names, DisplayWidth(Printable(slot->Adapter)));
        const std::string shortResult = SlotShortResult(*slot);
        if (!shortResult.empty())
            results = std::max(results, GAP + DisplayWidth(shortResult));
    }
    layout.AdapterWidth = std::min(names, MAX_ADAPTER_WIDTH);
    if (columns == 0)
        return layout; // no terminal width known: nothing to fit
    // The last column stays free: a row that reaches it wraps on some terminals.
    const std::size_t room = columns - 1;
    const auto adapterRoom = [&] {
        const std::size_t used = FixedWidth(layout) + results;
        return room > used ? room - used : 0;
    };
    for (int step = 0;; ++step) {
        const std::size_t floor = step < 2 ? READABLE_ADAPTER_WIDTH : LEAST_ADAPTER_WIDTH;
        if (adapterRoom() >= std::min(layout.AdapterWidth, floor) || step == 2)
            break;
        (step == 0 ? layout.Rate : layout.Retries) = false;
    }
    layout.AdapterWidth = std::max(std::min(layout.AdapterWidth, adapterRoom()),
                                   std::min(layout.AdapterWidth, LEAST_ADAPTER_WIDTH));
    return layout;
}

std::string StationRow(const TStationSlot &slot, TClock::time_point now,
                       const TStationRowLayout &layout) {
    const bool job = HasJob(slot);
    const TClock::time_point at = slot.IsOver() ? slot.Row.Ended : now;
    std::string row = FitKeepingEnd(Printable(slot.Adapter), layout.AdapterWidth);
    row += std::string(GAP, ' ') + PadToWidth(SlotStep(slot), STEP_WIDTH);
    char figure[32] = "";
    if (job)
        std::snprintf(figure, sizeof figure, "%3d %%",
                      slot.Row.Total > 0 ? Percent(slot.Row.Done, slot.Row.Total) : 0);
    row += std::string(GAP, ' ') + PadToWidth(figure, PERCENT_WIDTH);
    if (layout.Rate) {
        std::snprintf(figure, sizeof figure, "%*s", static_cast<int>(RATE_WIDTH),
                      job ? FormatRate(slot.Row.Rate(at)).c_str() : "");
        row += std::string(GAP, ' ') + figure;
    }
    if (layout.Retries) {
        std::snprintf(figure, sizeof figure, "%2d", slot.Row.Retries);
        row += std::string(GAP, ' ') + PadToWidth(job ? figure : "", RETRIES_WIDTH);
    }
    const std::string longResult = LongResult(slot);
    if (!longResult.empty()) {
        const std::size_t used = DisplayWidth(row) + GAP;
        const std::size_t room =
            layout.Width == 0 ? SIZE_MAX : (layout.Width - 1 > used ? layout.Width - 1 - used : 0);
        const std::string result =
            DisplayWidth(longResult) <= room ? longResult : SlotShortResult(slot);
        row += std::string(GAP, ' ') + result;
    }
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    // A wrapped row would break the next redraw's cursor moves.
    if (layout.Width > 0 && DisplayWidth(row) >= layout.Width)
        row = CutToWidth(row, layout.Width - 1);
    return row;
}

} // namespace qx715::cli
