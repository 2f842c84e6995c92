// What --db needs.
#include "station/record/DbSetupCheck.h"

#include "station/record/RecordColumns.h"

namespace qx715 {

std::string StationDbProblem(const std::string &db, const std::optional<TStationLog> &log,
                             const std::string &station) {
    if (db.find_first_not_of(" \t") == std::string::npos)
        return "name an ODBC connection string (Driver=...;Server=...) or a DSN";
    if (!log || log->Format() != EStationLogFormat::Csv)
        return "the rows go to the database from the station's CSV log, which keeps them while "
               "the database is away: give --log FILE.csv as well";
    // The station's name is part of each row's id, which must fit the table's key.
    for (const TRecordColumn &column : RECORD_COLUMNS)
        if (column.Name == "station" && station.size() > column.Width)
            return "--station may be at most " + std::to_string(column.Width) +
                   " bytes long with --db (the table's column)";
    return {};
}

} // namespace qx715
