// The columns of the station's record, in their order: the CSV log's header, the JSON line's
// keys and the database table's columns all come from this one list.
#pragma once

#include <cstddef>
#include <string_view>

namespace qx715 {

// Each column by name, in the list's order: the code that reads a column by its place names it
// by this, and the list is checked to keep the order.
enum class TRecordColumnId : std::size_t {
    rcTime,
    rcLocalTime,
    rcStation,
    rcPort,
    rcAdapter,
    rcDeviceAnswer,
    rcJob,
    rcFile,
    rcSize,
    rcSha256,
    rcResult,
    rcErrorCode,
    rcErrorText,
    rcBytes,
    rcSeconds,
    rcRetries,
    rcTrace,
    rcTraceError,
    rcResends,
    rcId,
};

enum class EColumnKind {
    ckText,    // free text, at most Width characters in the table
    ckInteger, // a whole number (64 bits)
    ckReal,    // seconds with a fraction
    ckTime,    // ISO 8601 with the offset: the table keeps it as text and as UTC
    ckLocal,   // the local time as a spreadsheet reads it: "2026-12-22 14:05:03"
};

struct TRecordColumn {
    TRecordColumnId Id;
    std::string_view Name; // in the CSV header and the JSON line
    EColumnKind Kind;
    std::size_t Width = 0; // for text: the table column's length in characters
    // In the table: a name that no database reserves (ckTime: the UTC column; its text goes to
    // time_iso).
    std::string_view TableName;
};

inline constexpr TRecordColumn RECORD_COLUMNS[] = {
    {TRecordColumnId::rcTime, "time", EColumnKind::ckTime, 32, "time_utc"},
    {TRecordColumnId::rcLocalTime, "local_time", EColumnKind::ckLocal, 0, "time_local"},
    {TRecordColumnId::rcStation, "station", EColumnKind::ckText, 100, "station"},
    {TRecordColumnId::rcPort, "port", EColumnKind::ckText, 300, "port"},
    {TRecordColumnId::rcAdapter, "adapter", EColumnKind::ckText, 300, "adapter"},
    {TRecordColumnId::rcDeviceAnswer, "device_answer", EColumnKind::ckText, 200, "device_answer"},
    {TRecordColumnId::rcJob, "job", EColumnKind::ckText, 16, "job"},
    {TRecordColumnId::rcFile, "file", EColumnKind::ckText, 300, "file_name"},
    {TRecordColumnId::rcSize, "size", EColumnKind::ckInteger, 0, "file_size"},
    {TRecordColumnId::rcSha256, "sha256", EColumnKind::ckText, 64, "sha256"},
    {TRecordColumnId::rcResult, "result", EColumnKind::ckText, 32, "result"},
    {TRecordColumnId::rcErrorCode, "error_code", EColumnKind::ckInteger, 0, "error_code"},
    {TRecordColumnId::rcErrorText, "error_text", EColumnKind::ckText, 1000, "error_text"},
    {TRecordColumnId::rcBytes, "bytes", EColumnKind::ckInteger, 0, "bytes_acked"},
    {TRecordColumnId::rcSeconds, "seconds", EColumnKind::ckReal, 0, "seconds"},
    {TRecordColumnId::rcRetries, "retries", EColumnKind::ckInteger, 0, "retries"},
    {TRecordColumnId::rcTrace, "trace", EColumnKind::ckText, 300, "trace_file"},
    {TRecordColumnId::rcTraceError, "trace_error", EColumnKind::ckText, 300, "trace_error"},
    {TRecordColumnId::rcResends, "resends", EColumnKind::ckInteger, 0, "resends"},
    // The row's own name (station/run/sequence): the table's unique key.
    {TRecordColumnId::rcId, "id", EColumnKind::ckText, 200, "row_id"},
};

inline constexpr std::size_t RECORD_COLUMN_COUNT = std::size(RECORD_COLUMNS);

// Columns the record's code reads by place: the time (a log's first column), the station's name
// and the one that names a row (the last, the table's key).
inline constexpr std::size_t TIME_COLUMN = static_cast<std::size_t>(TRecordColumnId::rcTime);
inline constexpr std::size_t STATION_COLUMN = static_cast<std::size_t>(TRecordColumnId::rcStation);
inline constexpr std::size_t ID_COLUMN_INDEX = static_cast<std::size_t>(TRecordColumnId::rcId);
inline constexpr std::string_view ID_COLUMN = RECORD_COLUMNS[ID_COLUMN_INDEX].Name;

constexpr bool RecordColumnsInOrder() {
    for (std::size_t i = 0; i < RECORD_COLUMN_COUNT; ++i)
        if (static_cast<std::size_t>(RECORD_COLUMNS[i].Id) != i)
            return false;
    return true;
}
static_assert(RecordColumnsInOrder(), "each column stands at the place its name gives it");
// The row's name is the last column, the table's key.
static_assert(ID_COLUMN_INDEX == RECORD_COLUMN_COUNT - 1);

} // namespace qx715
