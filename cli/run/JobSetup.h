// What update and download check before a job starts: the rate and the targets with their trace
// files. Each prints the usage message and returns nothing when the options do not hold.
#pragma once

#include "cli/CliApp.h"
#include "cli/commands/LinkOptions.h"
#include "cli/run/JobTarget.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qx715::cli {

// The rate for the job. UDP has no rate, so only serial targets hold the rate to the rule.
std::optional<std::int32_t> JobBaud(const TLinkOptions &options, TCliEnv &env);

// The targets in argument order, each with its trace file; --port auto probes the ports for the
// one instrument.
std::optional<std::vector<TJobTarget>> MakeTargets(const TLinkOptions &options, TCliEnv &env);

} // namespace qx715::cli
