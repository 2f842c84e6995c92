// The --db setting checked with the log it spools through, before the station starts. The
// database itself is not asked: a database away never stops the line.
#pragma once

#include "station/StationLog.h"

#include <optional>
#include <string>

namespace qx715 {

// Empty when the station can send its rows; else what is wrong, in words.
std::string StationDbProblem(const std::string &db, const std::optional<TStationLog> &log,
                             const std::string &station);

} // namespace qx715
