// The trace file of one watched job, named after its adapter and its start, so that a day of
// plugging never overwrites a trace.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace qx715 {

// The adapter's name made fit for a file name on Windows too: the reserved characters
// < > : " / \ | ? *, control characters, other characters that do not print and bytes that are
// no UTF-8 become '-', spaces '_'; trailing dots are dropped (Windows drops them itself).
// Letters of any script stay.
std::string SafeFileNamePart(const std::string &name);

// The most bytes of an adapter's name that a trace name holds: with the rest of the name, a
// "-N" for a repeat and the part file's ".<process id>.part" it stays well within the 255 bytes
// file systems allow a name.
constexpr std::size_t TRACE_ADAPTER_BYTES = 120;

// "debug-<adapter>-<YYYYMMDD-HHMMSS>.log" for a job that started at local time start. A longer
// adapter name keeps its start and its end around a short hash of the whole name, so it stays
// unique.
std::string StationTraceName(const std::string &adapter, const std::tm &start);

// The name itself, or with "-2", "-3" ... before ".log" when taken says it is in use (a
// re-plug within the same second, a trace of another station in the folder).
std::string UniqueTraceName(const std::string &name,
                            const std::function<bool(const std::string &)> &taken);

} // namespace qx715
