// The end of update and download: the checked job on all its targets, shown the way the options
// ask, and the exit status.
#pragma once

#include "cli/CliApp.h"
#include "cli/commands/LinkOptions.h"
#include "station/StationPlan.h"

#include <cstdint>
#include <vector>

namespace qx715::cli {

// Runs the planned job (PlanStationJob) on all targets, after planning the rest of the order
// (PlanStationPlaces: the targets, the record options); the first failed port in argument order
// decides the status.
int RunOnTargets(TStationPlan plan, TStationOrder order, std::vector<TStationTarget> targets,
                 const TLinkOptions &options, TCliEnv &env);

} // namespace qx715::cli
