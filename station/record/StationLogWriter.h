// The station's rows on their way to the log: a row that cannot be written (a full disk, a
// removed folder) is kept and goes in with the next one, in its place, so the log loses nothing
// while the station waits for it.
#pragma once

#include "station/record/StationLog.h"

#include <deque>
#include <functional>
#include <string>

namespace qx715 {

class TStationLogWriter {
public:
    // append writes whole lines in one write, as TStationLog::AppendLines does (the default).
    explicit TStationLogWriter(const TStationLog &log,
                               std::function<TAppendProblem(const std::string &)> append = {});

    // Keeps the record's line behind the rows kept before it and tries to write them all.
    // Empty when everything kept is in the log now; else what went wrong.
    TAppendProblem Add(const TStationRecord &record);
    // Tries the kept rows again; empty when none is left.
    TAppendProblem Retry();
    // The rows not yet in the log, oldest first.
    const std::deque<std::string> &Kept() const { return FKept; }

private:
    const TStationLog &FLog;
    std::function<TAppendProblem(const std::string &)> FAppend;
    std::deque<std::string> FKept;
};

} // namespace qx715
