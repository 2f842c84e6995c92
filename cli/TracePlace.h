// Where each job's debug.log ends up. The engine always writes "<folder>debug.log"; a trace
// with another name is written into a private staging folder beside it and moved after the job.
#pragma once

#include <string>

namespace qx715::cli {

// The trace file of one job: --trace as given for a single port (default "debug.log"); with
// several ports "debug-<device>.log" in the folder of --trace (default the current folder).
std::string TracePathFor(const std::string &traceOption, bool severalPorts,
                         const std::string &deviceName);

// Empty when the folder that will hold path exists; otherwise why not.
std::string TraceFolderProblem(const std::string &path);

class TTracePlace {
public:
    explicit TTracePlace(const std::string &finalPath);
    ~TTracePlace();
    TTracePlace(const TTracePlace &) = delete;
    TTracePlace &operator=(const TTracePlace &) = delete;

    // The folder to hand the engine, with its trailing separator.
    const std::string &ExeDir() const { return FExeDir; }
    const std::string &FinalPath() const { return FFinalPath; }
    // Moves the written trace into place (once the job has ended); empty or the reason.
    std::string Finish();

private:
    std::string FFinalPath;
    std::string FExeDir;
    std::string FStaging; // empty when the engine writes straight into place
};

} // namespace qx715::cli
