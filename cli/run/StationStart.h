// The station from the link options: the operator's choice as the core's order, and update
// --watch and download --watch planned and started.
#pragma once

#include "cli/CliApp.h"
#include "cli/commands/LinkOptions.h"
#include "station/StationPlan.h"

#include <cstdint>
#include <string>

namespace qx715::cli {

// The order of the options: job (JOB_UPDATE_PROGRAM or JOB_DOWNLOAD_FILES) and file, the
// approved hash, the rate, the watched folder or the ports as given (their labels only: the
// command makes the targets), the record options.
TStationOrder StationOrderOf(const TLinkOptions &options, std::uint8_t job,
                             const std::string &file);

// The job planned (PlanStationJob); the usage message and nothing when it cannot be.
std::optional<TStationPlan> PlanJobOrSay(const TStationOrder &order, TCliEnv &env);

// Runs the station for the planned job until Ctrl-C or --max, after planning its places.
// Returns the exit status.
int RunStationJob(TStationPlan plan, const TStationOrder &order, const TLinkOptions &options,
                  TCliEnv &env);

} // namespace qx715::cli
