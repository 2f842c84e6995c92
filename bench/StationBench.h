// The production station: several line-paced instruments plugged in within a second against
// one alone, and the watcher's processor time while nothing is plugged.
#pragma once

#include "BenchCases.h"

#include <string>

namespace qx715::bench {

struct TStationResult {
    bool Ok = false;
    std::string Error;
    // From a link's appearance to its job's "done" line: the slowest instrument's.
    double WorstSeconds = 0;
    // From the first link to the last "done".
    double AllSeconds = 0;
};

// qx715 update --watch at 115200 baud with count instruments whose links appear spread over
// spreadMs; each instrument's memory is checked against the image.
TStationResult MeasureStation(const TBenchPaths &paths, int count, int spreadMs);

struct TIdleResult {
    bool Ok = false;
    std::string Error;
    double CpuMs = 0;      // the station's processor time over the wait, all its threads
    long long WakeUps = 0; // times its threads were scheduled
    double WallMs = 0;
};

// qx715 update --watch on a folder that is not there, measured over waitMs once it has started;
// then Ctrl-C.
TIdleResult MeasureStationIdle(const TBenchPaths &paths, int waitMs);

} // namespace qx715::bench
