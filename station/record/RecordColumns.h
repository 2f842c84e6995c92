// The columns of the station's record, in their order: the CSV log's header, the JSON line's
// keys and the database table's columns all come from this one list.
#pragma once

#include <cstddef>
#include <string_view>

namespace qx715 {

enum class EColumnKind {
    ckText,    // free text, at most Width characters in the table
    ckInteger, // a whole number (64 bits)
    ckReal,    // seconds with a fraction
    ckTime,    // ISO 8601 with the offset: the table keeps it as text and as UTC
    ckLocal,   // the local time as a spreadsheet reads it: "2026-12-22 14:05:03"
};

struct TRecordColumn {
    std::string_view Name; // in the CSV header and the JSON line
    EColumnKind Kind;
    std::size_t Width = 0; // for text: the table column's length in characters
    // In the table: a name that no database reserves (ckTime: the UTC column; its text goes to
    // time_iso).
    std::string_view TableName;
};

inline constexpr TRecordColumn RECORD_COLUMNS[] = {
    {"time", EColumnKind::ckTime, 32, "time_utc"},
    {"local_time", EColumnKind::ckLocal, 0, "time_local"},
    {"station", EColumnKind::ckText, 100, "station"},
    {"port", EColumnKind::ckText, 300, "port"},
    {"adapter", EColumnKind::ckText, 300, "adapter"},
    {"device_answer", EColumnKind::ckText, 200, "device_answer"},
    {"job", EColumnKind::ckText, 16, "job"},
    {"file", EColumnKind::ckText, 300, "file_name"},
    {"size", EColumnKind::ckInteger, 0, "file_size"},
    {"sha256", EColumnKind::ckText, 64, "sha256"},
    {"result", EColumnKind::ckText, 32, "result"},
    {"error_code", EColumnKind::ckInteger, 0, "error_code"},
    {"error_text", EColumnKind::ckText, 1000, "error_text"},
    {"bytes", EColumnKind::ckInteger, 0, "bytes_acked"},
    {"seconds", EColumnKind::ckReal, 0, "seconds"},
    {"retries", EColumnKind::ckInteger, 0, "retries"},
    {"trace", EColumnKind::ckText, 300, "trace_file"},
    {"trace_error", EColumnKind::ckText, 300, "trace_error"},
    {"resends", EColumnKind::ckInteger, 0, "resends"},
    // The row's own name (station/run/sequence): the table's unique key.
    {"id", EColumnKind::ckText, 200, "row_id"},
};

inline constexpr std::size_t RECORD_COLUMN_COUNT = std::size(RECORD_COLUMNS);

// Columns the record's code reads by place: the time (a log's first column), the station's name
// and the one that names a row (the last, the table's key).
inline constexpr std::size_t TIME_COLUMN = 0;
inline constexpr std::size_t STATION_COLUMN = 2;
inline constexpr std::size_t ID_COLUMN_INDEX = RECORD_COLUMN_COUNT - 1;
inline constexpr std::string_view ID_COLUMN = "id";
static_assert(RECORD_COLUMNS[TIME_COLUMN].Name == "time");
static_assert(RECORD_COLUMNS[STATION_COLUMN].Name == "station");
static_assert(RECORD_COLUMNS[ID_COLUMN_INDEX].Name == ID_COLUMN);

} // namespace qx715
