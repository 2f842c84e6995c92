// The end of update and download: the checked job on all its targets, shown the way the options
// ask, and the exit status.
#pragma once

#include "cli/CliApp.h"
#include "cli/commands/LinkOptions.h"
#include "cli/run/JobTarget.h"
#include "link/engine/JobRequest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx715::cli {

// Runs the job on all targets; the first failed port in argument order decides the status.
// jobName ("update", "download") names the job in the views and the log; file is the image or
// data file as given, bytes a data file's contents for the log's hash (an update's image is the
// request's).
int RunOnTargets(TJobRequest request, const std::vector<TJobTarget> &targets, std::int32_t baud,
                 const TLinkOptions &options, TCliEnv &env, const char *jobName,
                 const std::string &file, const std::vector<std::uint8_t> &bytes);

} // namespace qx715::cli
