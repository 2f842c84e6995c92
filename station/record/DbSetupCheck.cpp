// What --db needs.
#include "station/record/DbSetupCheck.h"

#include "station/record/RecordColumns.h"

namespace qx715 {

// Read from the column's definition, so the check and the message below follow a change of the
// table's width.
std::size_t DbStationMost() {
    return RECORD_COLUMNS[STATION_COLUMN].Width;
}

// Reports the first problem found, in the order connection, log, station name. A connection of
// nothing but spaces and tabs counts as none.
EDbSetupProblem StationDbCheck(const std::string &db, const std::optional<TStationLog> &log,
                               const std::string &station) {
    if (db.find_first_not_of(" \t") == std::string::npos)
        return EDbSetupProblem::dpNoConnection;
    if (!log || log->Format() != EStationLogFormat::Csv)
        return EDbSetupProblem::dpNotCsvLog;
    // The station's name is part of each row's id, which must fit the table's key.
    if (station.size() > DbStationMost())
        return EDbSetupProblem::dpStationLong;
    return EDbSetupProblem::dpNone;
}

std::string DbSetupProblemText(EDbSetupProblem problem) {
    switch (problem) {
    case EDbSetupProblem::dpNone:
        return {};
    case EDbSetupProblem::dpNoConnection:
        return "name an ODBC connection string (Driver=...;Server=...) or a DSN";
    case EDbSetupProblem::dpNotCsvLog:
        return "the rows go to the database from the station's CSV log, which keeps them while "
               "the database is away: give --log FILE.csv as well";
    case EDbSetupProblem::dpStationLong:
        return "--station may be at most " + std::to_string(DbStationMost()) +
               " bytes long with --db (the table's column)";
    }
    // Reached just by a value that is none of the enumerators.
    return {};
}

} // namespace qx715
