// Many instruments at once: one `qx715 update` with a --port each, and the station with them
// all plugged, against bare stop-and-wait clients (a process each) over the same paced
// instruments (qx715-bench-fleet).
#pragma once

#include "BenchCases.h"

#include <cstdint>
#include <string>

namespace qx715::bench {

// One client's run over the fleet.
struct TFleetRun {
    bool Ok = false;
    std::string Error;
    double PhaseRatioMedian = 0, PhaseRatioWorst = 0; // each instrument's block phase / bare's
    double PhaseMsMedian = 0;                         // the instruments' block phases
    double CpuUsPerBlock = 0;                         // the client processes' own, all threads
    double SimWakeUpsPerBlock = 0;                    // the fleet's, so it does not eat the machine
};

struct TFleetResult {
    int Count = 0;
    std::int32_t Baud = 0;
    std::size_t Blocks = 0;
    TFleetRun Bare, OnePort, Update, Station;
};

TFleetResult MeasureFleet(const TBenchPaths &paths, int count, std::int32_t baud,
                          std::size_t blocks);

} // namespace qx715::bench
