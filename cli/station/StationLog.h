// The station log: one line per finished job, appended so that parallel jobs and two stations
// writing one file never mix their lines. CSV (UTF-8 with a byte-order mark so that Excel reads
// it in any locale, a header line when the file is new, RFC 4180 quoting) or JSON Lines, by the
// file's extension.
#pragma once

#include "StationRecord.h"

#include <chrono>
#include <optional>
#include <string>

namespace qx715::cli {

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

// The time as ISO 8601 local time with its offset from UTC, to the second.
std::string IsoLocalTime(std::chrono::system_clock::time_point time);
// The same from its parts, for a given offset in minutes east of UTC.
std::string IsoTimeText(std::time_t utcSeconds, int offsetMinutes);

class TStationLog {
public:
    // Throws std::invalid_argument for a name of no known format.
    explicit TStationLog(std::string path);
    const std::string &Path() const { return FPath; }
    EStationLogFormat Format() const { return FFormat; }
    // Appends the record's line in one write; thread-safe, and safe against other processes
    // appending to the same file. Empty on success, else what went wrong.
    std::string Append(const TStationRecord &record) const;

private:
    std::string FPath;
    EStationLogFormat FFormat;
};

} // namespace qx715::cli
