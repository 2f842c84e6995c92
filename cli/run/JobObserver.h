// The engine's sink for one port: turns every job event into an event on the shared queue.
#pragma once

#include "JobEvents.h"
#include "JobSink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qx715::cli {

class TJobObserver : public TJobSink {
public:
    TJobObserver(std::size_t index, TEventQueue &queue);

    // The end is taken as soon as it is queued: nothing of the outcome needs the worker held.
    void JobEvent(const qx715::TJobEvent &event) override;

private:
    TJobEvent Make(TJobEventKind kind) const;

    const std::size_t FIndex;
    TEventQueue &FQueue;
};

} // namespace qx715::cli
