// A shift's record summed up from the rows of several stations' logs or of the line's table:
// counts by station, image and result, failures by cause, yield per hour and per shift, and the
// instruments that got more than one job on their port. Rows are read by column name, so a log
// of any version (fewer columns) counts too. No I/O.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qx715 {

// A row as column name -> cell ("time", "station", "result", ...).
using TReportRow = std::map<std::string, std::string>;

// "08:00,16:00,00:00" as minutes after midnight, sorted; nothing when a time does not read.
std::optional<std::vector<int>> ShiftStarts(const std::string &text);

struct TCountLine {
    std::string Station, File, Sha256, Result;
    int Rows = 0;
};
struct TCauseLine {
    std::string Result, ErrorCode, ErrorText;
    int Rows = 0;
};
struct TYieldLine {
    std::string Period; // "2027-01-03 10:00" (an hour, or the shift that starts then)
    int Jobs = 0;       // rows of a job that ran
    int Ok = 0;
};
struct TRepeatLine {
    std::string Station, Port, DeviceAnswer;
    int Jobs = 0;
    std::string Results; // "failed, ok"
};

struct TShiftReport {
    int Rows = 0;
    std::vector<TCountLine> Counts;
    std::vector<TCauseLine> Causes;
    std::vector<TYieldLine> Hours;
    std::vector<TYieldLine> Shifts;
    std::vector<TRepeatLine> Repeats;
};

// shiftStarts: minutes after midnight, sorted; empty: a shift is a day. day ("2027-01-03"):
// only the rows of the shifts that start that day; empty: all rows.
TShiftReport MakeShiftReport(const std::vector<TReportRow> &rows,
                             const std::vector<int> &shiftStarts, const std::string &day = {});

// Whether a row's result is that of a job that ran (not "not started", "no answer" ...).
bool IsJobResult(const std::string &result);

} // namespace qx715
