// The engine's sink for one port: turns every job event into an event on the shared queue.
#pragma once

#include "JobEvents.h"
#include "JobSink.h"
#include "Reporter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qx715::cli {

class TJobObserver : public TJobSink {
public:
    TJobObserver(std::size_t index, TEventQueue &queue);

    // Which progress events to pass on; set before the job starts.
    void SetProgressNeed(TProgressNeed need) { FProgressNeed = need; }

    // The end is taken as soon as it is queued: nothing of the outcome needs the worker held.
    void JobEvent(const qx715::TJobEvent &event) override;

private:
    TJobEvent Make(TJobEventKind kind) const;
    bool WantsProgress(std::int32_t done, std::int32_t total);

    const std::size_t FIndex;
    TEventQueue &FQueue;
    TProgressNeed FProgressNeed = TProgressNeed::pnEvery;
    int FTenth = -1; // worker only: the tenth of the current transfer passed on last
    std::int32_t FLastDone = 0;
};

} // namespace qx715::cli
