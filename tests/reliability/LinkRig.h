// One engine wired to one simulated instrument, for trials that need a fresh set each time.
#pragma once

#include "CommThread.h"
#include "LinkTimings.h"
#include "PtySim.h"
#include "RecordingObserver.h"
#include "SimDevice.h"
#include "TempDir.h"
#include "TestBytes.h"
#include "UdpSim.h"

#include <chrono>
#include <memory>

namespace qx715::test {

using TMs = std::chrono::milliseconds;

class TLinkRig {
public:
    TLinkRig(bool udp, std::int32_t baud, const TLinkTimings &timings = {});
    ~TLinkRig();

    sim::TSimDevice Dev;
    std::unique_ptr<sim::TPtySim> Pty;
    std::unique_ptr<sim::TUdpSim> Udp;
    TRecordingObserver Obs;
    TTempDir Temp;
    // The next job's request: its settings, trace, image or download entries.
    TJobRequest Req;
    std::unique_ptr<TCommThread> E; // last, so it goes first

    // Puts the job's input in place: an image for the update, lines.bin for the download.
    void Prepare(std::uint8_t job, const std::vector<std::uint8_t> &bytes);
    // Whether the instrument holds exactly what the job was to write.
    bool Holds(std::uint8_t job, const std::vector<std::uint8_t> &bytes) const;
    TJobEnd Run(std::uint8_t job, TMs *took = nullptr);
    // Starts the job without waiting for its end.
    void Start(std::uint8_t job);
};

// The sanitizers hold freed memory back, so resident memory shows no leak or growth there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

// Figures of this process.
int OpenFds();
int Threads();
long ResidentKiB();
double CpuSeconds();

} // namespace qx715::test
