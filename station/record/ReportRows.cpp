// Rows for the report.
#include "station/record/ReportRows.h"

#include "station/record/ConnectionText.h"
#include "station/record/CsvRecords.h"
#include "station/record/OdbcLink.h"
#include "station/record/RecordTable.h"
#include "station/record/SpoolFile.h"
#include "station/record/StationLog.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

namespace qx715 {

// Gathers report rows from a log file or from the database, and gives both the same keys, the
// log's column names, so that later code need not know the source. Each reader appends to the
// caller's rows and returns an empty string on success or the reason for failure. A log is read by
// the keys or header it carries itself, while the table is read by a fixed column list.
std::string ReadLogRows(const std::string &path, std::vector<TReportRow> &rows) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec))
        return "not a file";
    const std::optional<EStationLogFormat> format = StationLogFormatFor(path);
    if (!format)
        return "name a station log (.csv, .jsonl or .ndjson)";
    const std::string text = ReadLogFrom(path, 0);
    if (*format == EStationLogFormat::JsonLines) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // With exceptions off, a line that does not parse gives a discarded value, which is no
            // object and so is skipped like any other non-object.
            const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
            if (!object.is_object())
                continue; // a torn last line
            TReportRow &row = rows.emplace_back();
            // Strings are taken without their quotes; other values as JSON writes them, so 12
            // becomes "12" and null becomes "null".
            for (const auto &[key, value] : object.items())
                row[key] = value.is_string() ? value.get<std::string>() : value.dump();
        }
        return {};
    }
    const std::vector<TCsvRecord> records = CsvRecords(text, Utf8BomLength(text));
    if (records.empty())
        return {};
    const std::vector<std::string> &header = records.front().Fields;
    // A file that is empty has returned success above; one with only a header passes here and adds
    // no rows.
    if (header.empty() || header.front() != RECORD_COLUMNS[TIME_COLUMN].Name)
        return "not a station log (its first column is not 'time')";
    for (std::size_t i = 1; i < records.size(); ++i) {
        TReportRow &row = rows.emplace_back();
        // Stops at the shorter of header and record: a column missing from a short record has no
        // key in the row, rather than an empty text.
        for (std::size_t c = 0; c < header.size() && c < records[i].Fields.size(); ++c)
            row[header[c]] = CsvTextValue(records[i].Fields[c]);
    }
    return {};
}

std::string ReadTableRows(const std::string &connection, std::vector<TReportRow> &rows) {
    TOdbcLink link;
    // false because a report only reads: no table is made and no insert prepared.
    if (std::optional<TDbError> error = link.Connect(ConnectionStringOf(connection), false))
        return (error->State.empty() ? "" : "[" + error->State + "] ") + error->Message;
    // The table's columns by the log's names; the ISO text stands for the time.
    std::string select;
    // Filled in step with the SELECT list, so position c means the same column in both. The names
    // the query returns in got are the table's, such as "file_name" where the log says "file", and
    // are not used.
    std::vector<std::string> names;
    for (const TRecordColumn &column : RECORD_COLUMNS) {
        const std::string table =
            column.Kind == EColumnKind::ckTime ? "time_iso" : std::string(column.TableName);
        select.append(select.empty() ? "" : ", ").append(table);
        names.emplace_back(column.Name);
    }
    std::vector<std::string> got;
    std::vector<std::vector<std::string>> values;
    if (std::optional<TDbError> error =
            link.Query("SELECT " + select + " FROM " + std::string(RECORD_TABLE), got, values))
        return (error->State.empty() ? "" : "[" + error->State + "] ") + error->Message;
    for (const std::vector<std::string> &value : values) {
        TReportRow &row = rows.emplace_back();
        for (std::size_t c = 0; c < names.size() && c < value.size(); ++c)
            row[names[c]] = value[c];
    }
    return {};
}

} // namespace qx715
