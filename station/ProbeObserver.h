// The probe engine's sink for one station slot: its end comes onto the station's queue as a
// TProbed, like a job's events, so no thread waits for a probe.
#pragma once

#include "link/engine/CommThread.h"
#include "link/engine/JobSink.h"
#include "station/EventQueue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

class TProbeObserver : public TJobSink {
public:
    TProbeObserver(std::size_t index, bool idle, std::string port, TEventQueue &queue)
        : FIndex(index), FIdle(idle), FPort(std::move(port)), FQueue(queue) {}

    // Worker thread only: the answer is kept until the end, which goes onto the queue.
    void JobEvent(const TJobEvent &event) override;

private:
    const std::size_t FIndex;
    const bool FIdle;
    const std::string FPort;
    TEventQueue &FQueue;
    std::vector<std::uint8_t> FAnswer;
};

struct TProbeJob {
    TProbeJob(std::size_t index, bool idle, const std::string &port, TEventQueue &queue)
        : Observer(index, idle, port, queue), Engine(Observer) {}

    TProbeObserver Observer;
    TCommThread Engine; // declared last: it ends before the sink it calls goes away
};

} // namespace qx715
