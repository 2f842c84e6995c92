// The --db setting checked with the log it spools through, before the station starts. The
// database itself is not asked: a database away never stops the line.
#pragma once

#include "station/record/StationLog.h"

#include <optional>
#include <string>

namespace qx715 {

enum class EDbSetupProblem {
    dpNone,
    dpNoConnection, // the text names no connection
    dpNotCsvLog,    // no --log, or not a CSV one: the spool is the CSV log
    dpStationLong,  // the station's name does not fit the table's column
};

EDbSetupProblem StationDbCheck(const std::string &db, const std::optional<TStationLog> &log,
                               const std::string &station);
// The station name's most bytes with a database.
std::size_t DbStationMost();
// The problem in the command line's words; empty for dpNone.
std::string DbSetupProblemText(EDbSetupProblem problem);

} // namespace qx715
