// Where each job's trace goes, and whether it can go there.
#pragma once

#include <string>

namespace qx715::cli {

// The trace file of one job. --trace names a file for one port (default "debug.log"), or a
// folder (one that exists, or any path ending in a separator) that holds "debug-<device>.log"
// for each port, one port or several. With several ports and a file, each port's trace goes
// beside that file as "debug-<device>.log".
std::string TracePathFor(const std::string &traceOption, bool severalPorts,
                         const std::string &deviceName);

// Empty when the trace can be written at path, a regular file or a new one in a writable folder
// (a folder that --trace names is created when missing); otherwise a message that names the
// problem and the fix. Checked before the job, so nothing blocks or lands in /dev at its end.
std::string TraceTargetProblem(const std::string &traceOption, const std::string &path);

} // namespace qx715::cli
