// The whole qx715 process against a bare stop-and-wait client (qx715-bench-stopwait), both
// sending the same image to the bench instrument, in interleaved rounds: what an operator's
// run costs, start-up and all, beside what the line and the system allow.
#pragma once

#include "BenchCases.h"

#include <string>
#include <vector>

namespace qx715::bench {

// One client's figures, each the median over the rounds; 0 where it was not measured.
struct TProcessFigures {
    bool Ok = false;
    std::string Error;       // the first failure, when a run failed
    double UdpSmallBps = 0;  // UDP blocks/s, 64 KiB image (instrument's clock)
    double UdpLargeBps = 0;  // the same, 1 MiB
    double UdpTurnP50Us = 0; // answer sent -> next block here, 1 MiB image
    double UdpCpuUs = 0;     // processor time a block, large run less small run
    double PacedCpuUs = 0;   // the same at 115200 baud, paced pseudo-terminal
    double PacedShare = 0;   // of the line limit, the larger paced run
    double PeakOneMiB = 0;   // peak resident memory, 4 MiB image, one port (qx715 only)
    double PeakFourMiB = 0;  // the same, four ports
};

struct TProcessResult {
    TProcessFigures Bare, Tool, Before; // Before: only with an earlier qx715 given
    int Rounds = 0;
};

// before: an earlier build of qx715 measured in the same rounds; empty for none.
TProcessResult MeasureProcesses(const TBenchPaths &paths, const std::string &before, int rounds);

} // namespace qx715::bench
