// The database's table of the station's record: its columns (from the record's one column
// list), the SQL that makes it in each database's words, and a log row as the table's values.
#pragma once

#include "station/record/RecordColumns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qx715 {

inline constexpr std::string_view RECORD_TABLE = "qx715_record";

struct TTableColumn {
    std::string Name;
    EColumnKind Kind; // ckTime and ckLocal are timestamps here; the ISO text is a ckText
    std::size_t Width = 0;
    bool Key = false; // the row's id: the table's unique key
};

// The table's columns in the INSERT's order: the log's, with the ISO time's text beside its
// UTC value.
const std::vector<TTableColumn> &TableColumns();

enum class EDialect { dlStandard, dlPostgres, dlSqlServer, dlMySql, dlOracle };
// From the driver's SQL_DBMS_NAME.
EDialect DialectOf(const std::string &dbmsName);

std::string CreateTableSql(EDialect dialect);
// One row, with a parameter marker for each column.
std::string InsertSql();

struct TTimeValue {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    bool operator==(const TTimeValue &) const = default;
};
// Nothing is NULL.
using TTableValue = std::variant<std::monostate, std::u16string, std::int64_t, double, TTimeValue>;

// "2026-12-22T14:05:03+08:00" as UTC; nothing for any other text.
std::optional<TTimeValue> UtcOf(const std::string &isoTime);
// "2026-12-22 14:05:03" as it is; nothing for any other text.
std::optional<TTimeValue> LocalOf(const std::string &spreadsheetTime);

// A log row's cells (in RECORD_COLUMNS order, as the CSV holds them) as the table's values in
// TableColumns' order. Text longer than its column is cut there (never inside a character);
// a number or time that does not read is NULL.
std::vector<TTableValue> TableValues(const std::vector<std::string> &cells);

} // namespace qx715
