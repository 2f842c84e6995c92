// What the three views share: the tenths shown, the retry's words.
#include "cli/views/JobViews.h"

#include "cli/views/ProgressFormat.h"

#include <cstdio>

namespace qx715::cli {

// -1 marks an unknown total, and also keeps zero out of the division. Integer division drops the
// rest: 37 per cent gives 3.
int TenthReached(const TPortRow &row) {
    if (row.Total <= 0)
        return -1;
    return Percent(row.Done, row.Total) / 10;
}

// Remembers the highest tenth for each slot: a jump from 1 to 4 reports once, and a fall back to 2
// stays silent until 5 is reached.
bool TTenths::Passed(std::size_t slot, const TPortRow &row) {
    const int tenth = TenthReached(row);
    int &last = FLast[slot];
    if (tenth <= last)
        return false;
    last = tenth;
    return true;
}

std::vector<TPortRow> JobRows(const std::vector<const TStationSlot *> &slots,
                              const TJobViewOptions &options) {
    if (options.Station)
        return FinishedJobRows(slots);
    std::vector<TPortRow> rows;
    for (const TStationSlot *slot : slots)
        rows.push_back(slot->Row);
    return rows;
}

// The buffer holds "0x", eight digits and the closing null, 11 of its 16 bytes.
std::string RetryText(const TJobRetry &retry) {
    char where[16];
    std::snprintf(where, sizeof where, "0x%08X", static_cast<unsigned>(retry.Address));
    return (retry.OnPurpose ? "resend " : "retry ") + CommandName(retry.Command) + " at " + where +
           ", attempt " + std::to_string(retry.Attempt) +
           (retry.OnPurpose ? " (an answer that names no request: sent again on purpose)" : "");
}

} // namespace qx715::cli
