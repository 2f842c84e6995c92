// Runs one job on one or more ports at once, one engine per port, and follows their events.
#pragma once

#include "JobEvents.h"
#include "LinkTarget.h"
#include "Reporter.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qx715::cli {

// The job as the command line names it, once for all targets; each target's engine gets a
// request of its own made from it.
struct TJobRequest {
    std::uint8_t Job = 0;            // JOB_UPDATE_PROGRAM or JOB_DOWNLOAD_FILES
    std::vector<std::uint8_t> Image; // the update's program image
    std::string FilePath;            // the download's one entry
    std::string Caption;
    std::string Command;
    std::string Base;
};

struct TJobTarget {
    TLinkTarget Link;
    std::string TracePath;
};

// Starts the job on every target, feeds the reporter until all have ended and returns the
// rows in target order. A jeCancelRequest on the queue cancels every job still running.
// Warnings (a trace that could not be saved) go to err.
std::vector<TPortRow> RunJobs(TJobRequest request, const std::vector<TJobTarget> &targets,
                              std::int32_t baudRate, TReporter &reporter, TEventQueue &queue,
                              std::ostream &err);

} // namespace qx715::cli
