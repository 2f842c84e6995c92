// Forwards engine events from the worker thread to the thread that follows the jobs.
#include "station/JobObserver.h"

namespace qx715 {

bool TJobObserver::WantsProgress(std::int32_t done, std::int32_t total) {
    // A smaller count starts the next transfer.
    if (done < FLastDone)
        FTenth = -1;
    FLastDone = done;
    switch (FProgressNeed) {
    case TProgressNeed::pnNone:
        return false;
    case TProgressNeed::pnTenths: {
        const int tenth = total > 0 ? static_cast<int>(std::int64_t{done} * 10 / total) : 10;
        if (tenth <= FTenth && done < total)
            return false;
        FTenth = tenth;
        return true;
    }
    case TProgressNeed::pnEvery:
        break;
    }
    return true;
}

void TJobObserver::JobEvent(const TJobEvent &event) {
    if (const auto *progress = std::get_if<TJobProgress>(&event);
        progress && !WantsProgress(progress->Done, progress->Total))
        return;
    FQueue.Push(TPortJobEvent{FIndex, event, TClock::now()});
}

} // namespace qx715
