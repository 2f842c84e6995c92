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

    // Bytes the instrument acknowledged over the whole job; read once the job has ended.
    std::int64_t Acknowledged() const;

    // The end is taken as soon as it is queued: nothing of the outcome needs the worker held.
    void JobEvent(const qx715::TJobEvent &event) override;

private:
    TJobEvent Make(TJobEventKind kind) const;
    void Acknowledge(std::int32_t done);

    const std::size_t FIndex;
    TEventQueue &FQueue;
    // Written by the worker only; the end event's queue orders them before the reader.
    std::atomic<std::int32_t> FAckedNow{0};
    std::atomic<std::int64_t> FAckedBefore{0};
};

} // namespace qx715::cli
