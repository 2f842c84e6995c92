// The rows a report sums up: from station logs of any version (CSV, or JSON Lines) read by
// their own header, or from the line's table, each as column name -> text.
#pragma once

#include "station/record/ShiftReport.h"

#include <string>
#include <vector>

namespace qx715 {

// Appends the log's rows to rows; empty on success, else why the file could not be read.
std::string ReadLogRows(const std::string &path, std::vector<TReportRow> &rows);

// Appends the table's rows (the connection's password never in what comes back); empty on
// success, else the database's words.
std::string ReadTableRows(const std::string &connection, std::vector<TReportRow> &rows);

} // namespace qx715
