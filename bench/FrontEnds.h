// The front-ends as their users start them: the command line's peak memory over a whole
// update, the windowed program's start-up time and memory.
#pragma once

#include "BenchCases.h"

#include <string>

namespace qx715::bench {

struct TFrontEndResult {
    bool Ok = false;
    std::string Error;
    double PeakMiB = 0;
    double StartMs = 0; // GUI: start to main window shown (median of a few starts)
};

// qx715 update of a sample image of imageBytes against the unpaced bench instrument.
TFrontEndResult MeasureCli(const TBenchPaths &paths, std::size_t imageBytes);
// qx715-gui with QX715_STARTUP_PROBE set: it prints "QX715 WINDOW SHOWN" once the main window
// is exposed, and quits. Runs on $DISPLAY, or on an Xvfb of its own.
TFrontEndResult MeasureGui(const TBenchPaths &paths);

} // namespace qx715::bench
