// The engine's sink for one port: pushes every job event onto the shared queue, as it is.
#pragma once

#include "link/engine/JobSink.h"
#include "station/EventQueue.h"

#include <cstddef>
#include <cstdint>

namespace qx715 {

// Which progress events a view shows something for: the main thread is woken for those only.
enum class TProgressNeed {
    pnEvery,  // each one (a live view)
    pnTenths, // the first of each tenth, and the last
    pnNone,   // none
};

class TJobObserver : public TJobSink {
public:
    TJobObserver(std::size_t index, TEventQueue &queue) : FIndex(index), FQueue(queue) {}

    // Which progress events to pass on; set before the job starts.
    void SetProgressNeed(TProgressNeed need) { FProgressNeed = need; }

    // The end is taken as soon as it is queued: nothing of the outcome needs the worker held.
    void JobEvent(const TJobEvent &event) override;

private:
    bool WantsProgress(std::int32_t done, std::int32_t total);

    const std::size_t FIndex;
    TEventQueue &FQueue;
    TProgressNeed FProgressNeed = TProgressNeed::pnEvery;
    int FTenth = -1; // worker only: the tenth of the current transfer passed on last
    std::int32_t FLastDone = 0;
};

} // namespace qx715
