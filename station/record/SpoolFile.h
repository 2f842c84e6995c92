// The CSV log as the database's spool: its rows read from where the database's confirmation
// stands, and that confirmation kept in a small file beside the log ("shift.csv.sent": the
// offset just past the last confirmed row and that row's id). A confirmation that does not fit
// the log (a log replaced, the file lost or torn) sends the log again from its first row: the
// table's key absorbs what it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

struct TSpoolMark {
    std::uint64_t Offset = 0; // just past the last confirmed row; 0: none confirmed
    std::string Id;
};

// "<log>.sent".
std::string SpoolMarkPath(const std::string &logPath);
// The mark in the file; Offset 0 when there is none or it cannot be read.
TSpoolMark ReadSpoolMark(const std::string &markPath);
// Written whole (a new file renamed over the old), so a crash leaves the old mark or the new.
// Empty on success, else why not.
std::string WriteSpoolMark(const std::string &markPath, const TSpoolMark &mark);

struct TSpoolRow {
    std::vector<std::string> Fields; // in the log's column order, as the cells hold them
    std::string Id;
    std::size_t End = 0; // offset just past the row in the log
};

// Where the unsent rows of the log's text begin: the mark's offset when a row with the mark's
// id ends there, else just past the header.
std::size_t ResumeOffset(const std::string &logText, const TSpoolMark &mark);

// The rows of text from offset from on; rows whose cell count is not the header's are left out
// and counted in skipped.
std::vector<TSpoolRow> SpoolRows(const std::string &text, std::size_t from, std::size_t &skipped);

// The log's bytes from offset on (all of them from 0); empty when it cannot be read.
std::string ReadLogFrom(const std::string &logPath, std::uint64_t offset);

} // namespace qx715
