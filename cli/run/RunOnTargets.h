// The end of update and download: the checked job on all its targets, shown the way the options
// ask, and the exit status.
#pragma once

#include "cli/CliApp.h"
#include "cli/commands/LinkOptions.h"
#include "cli/run/JobTarget.h"
#include "link/engine/JobRequest.h"

#include <cstdint>
#include <vector>

namespace qx715::cli {

// Runs the job on all targets; the first failed port in argument order decides the status.
// jobName ("update", "download") names the job in the views.
int RunOnTargets(TJobRequest request, const std::vector<TJobTarget> &targets, std::int32_t baud,
                 const TLinkOptions &options, TCliEnv &env, const char *jobName);

} // namespace qx715::cli
