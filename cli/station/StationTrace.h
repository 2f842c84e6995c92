// The trace file of one watched job, named after its adapter and its start, so that a day of
// plugging never overwrites a trace.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace qx715::cli {

// The adapter's name made fit for a file name on Windows too: the reserved characters
// < > : " / \ | ? * and control characters become '-', spaces '_'; trailing dots are dropped
// (Windows drops them itself). Letters of any script stay.
std::string SafeFileNamePart(const std::string &name);

// "debug-<adapter>-<YYYYMMDD-HHMMSS>.log" for a job that started at local time start.
std::string StationTraceName(const std::string &adapter, const std::tm &start);

// The name itself, or with "-2", "-3" ... before ".log" when taken says it is in use (a
// re-plug within the same second, a trace of another station in the folder).
std::string UniqueTraceName(const std::string &name,
                            const std::function<bool(const std::string &)> &taken);

} // namespace qx715::cli
