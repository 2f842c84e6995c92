// Where a trace is written while its job runs, and the clean-up of what ended runs left there.
#pragma once

#include <string>

namespace qx715 {

// Where a job's trace at path is written as it goes: "<path>.<process id>.part", so that two
// runs writing the same trace never share a part file.
std::string TracePartPath(const std::string &path);
// Removes the part files of the trace at path that runs whose process has ended left behind,
// and the "<path>.part" of runs from before the process ids.
void RemoveStalePartsOf(const std::string &path);
// Removes the part files in folder, of any trace, that runs whose process has ended left behind
// (the station's traces each have a name of their own, so no later job of theirs would).
void RemoveStaleTraceParts(const std::string &folder);

} // namespace qx715
