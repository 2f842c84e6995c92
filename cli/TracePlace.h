// Where each job's trace goes.
#pragma once

#include <string>

namespace qx715::cli {

// The trace file of one job: --trace as given for a single port (default "debug.log"); with
// several ports "debug-<device>.log" in the folder of --trace (default the current folder).
std::string TracePathFor(const std::string &traceOption, bool severalPorts,
                         const std::string &deviceName);

// Empty when the folder that will hold path exists; otherwise why not.
std::string TraceFolderProblem(const std::string &path);


} // namespace qx715::cli
