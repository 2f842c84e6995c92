// update --watch and download --watch: the production station, checked and started.
#pragma once

#include "cli/CliApp.h"
#include "cli/commands/LinkOptions.h"
#include "link/engine/JobRequest.h"

#include <cstdint>
#include <string>

namespace qx715::cli {

// Runs the station for the checked job until Ctrl-C or --max; file is the image or data file
// as given, bytes its contents for the log's hash. Returns the exit status.
int RunStationJob(TJobRequest request, const TLinkOptions &options, TCliEnv &env,
                  const char *jobName, const std::string &file,
                  const std::vector<std::uint8_t> &bytes, std::int32_t baud);

} // namespace qx715::cli
