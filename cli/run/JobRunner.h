// Runs one job on one or more ports at once, one engine per port, and follows their events.
#pragma once

#include "StationEvents.h"
#include "JobRequest.h"
#include "LinkTarget.h"
#include "Reporter.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qx715::cli {

struct TJobTarget {
    TLinkTarget Link;
    std::string TracePath;
};

// Starts the job (its kind and its image or download entries; the link and trace of each
// target are filled in here) on every target, feeds the reporter until all have ended and returns
// the rows in target order. A TCancelAsked on the queue cancels every job still running.
// Warnings (a trace that could not be saved) go to err.
std::vector<TPortRow> RunJobs(TJobRequest request, const std::vector<TJobTarget> &targets,
                              std::int32_t baudRate, TReporter &reporter, TEventQueue &queue,
                              std::ostream &err);

} // namespace qx715::cli
