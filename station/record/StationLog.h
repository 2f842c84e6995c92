// The station log: one line per device, appended so that parallel jobs and two stations writing
// one file never mix their lines. CSV (UTF-8 with a byte-order mark so that Excel reads it in
// any locale, a header line when the file is new, RFC 4180 quoting, text that a spreadsheet would
// take for a formula led by an apostrophe) or JSON Lines, by the file's extension.
#pragma once

#include "station/SetupProblem.h"
#include "station/platform/AppendFile.h"
#include "station/record/StationRecord.h"

#include <chrono>
#include <optional>
#include <string>

namespace qx715 {

enum class EStationLogFormat { Csv, JsonLines };

// .csv, or .jsonl / .ndjson, in any letter case; nothing for any other name.
std::optional<EStationLogFormat> StationLogFormatFor(const std::string &path);

// The header line of the CSV log, with its line end.
std::string StationCsvHeader();
// One record as a CSV line (CR LF at its end) or a JSON line (LF).
std::string StationCsvLine(const TStationRecord &record);
std::string StationJsonLine(const TStationRecord &record);

// A field as RFC 4180 wants it: in double quotes, inner ones doubled, when it holds a comma,
// a quote, CR or LF (or starts or ends with a space, which some readers drop); else as it is.
std::string CsvField(const std::string &text);
// A text cell that a spreadsheet would evaluate (it starts with = + - @, TAB or CR) with an
// apostrophe in front, which spreadsheets show as text; any other text as it is.
std::string CsvText(const std::string &text);
// What the header of an existing CSV log (its first line, without the byte-order mark)
// differs in from this version's; empty when it is the same.
std::string CsvHeaderDifference(const std::string &firstLine);

// The time as ISO 8601 local time with its offset from UTC, to the second.
std::string IsoLocalTime(std::chrono::system_clock::time_point time);
// The same from its parts, for a given offset in minutes east of UTC.
std::string IsoTimeText(std::time_t utcSeconds, int offsetMinutes);
// An ISO time of IsoTimeText's as a spreadsheet reads a date and time: "2026-12-22 14:05:03".
std::string SpreadsheetTime(const std::string &isoTime);

class TStationLog {
public:
    // Throws std::invalid_argument for a name of no known format.
    explicit TStationLog(std::string path);
    const std::string &Path() const { return FPath; }
    EStationLogFormat Format() const { return FFormat; }
    // Before the first row: creates the file (with the CSV header) or opens it for appending,
    // and reads an existing CSV log's header. Nothing when rows can go there; else why not
    // (spLogNotFile, spLogUnwritable, spLogHeader).
    std::optional<TSetupProblem> Open() const;
    // The record as a line of this log's format.
    std::string Line(const TStationRecord &record) const;
    // Appends lines (whole lines of Line) in one write, the CSV header first when the file is
    // new or empty; thread-safe, and safe against other processes appending to the same file.
    // Empty on success, else what went wrong; then nothing of them is in the file.
    TAppendProblem AppendLines(const std::string &lines) const;
    TAppendProblem Append(const TStationRecord &record) const { return AppendLines(Line(record)); }

private:
    std::string FPath;
    EStationLogFormat FFormat;
};

} // namespace qx715
