// What update and download make before a job starts: the targets with their trace files. It
// prints the usage message and returns nothing when the options do not hold.
#pragma once

#include "cli/CliApp.h"
#include "cli/commands/LinkOptions.h"
#include "station/StationSetup.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qx715::cli {

// The targets in argument order, each with its trace file; --port auto probes the ports for the
// one instrument.
std::optional<std::vector<TStationTarget>> MakeTargets(const TLinkOptions &options, TCliEnv &env);

} // namespace qx715::cli
