// The table's SQL and values.
#include "station/record/RecordTable.h"

#include "station/record/CsvRecords.h"
#include "station/record/WideText.h"

#include <charconv>
#include <chrono>

namespace qx715 {

namespace {

// Builds the table's SQL in the server's dialect and turns a log row's text into typed values for
// the insert's markers. TableColumns expands the record's columns into the table's, and both
// CreateTableSql and InsertSql walk that list, while TableValues walks RECORD_COLUMNS itself. The
// two walks must add the same extra entry for a time column, or values land under the wrong
// markers. A number or time that cannot be read becomes NULL rather than an error, so one bad cell
// does not cost the whole row.
bool Contains(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

// Only text uses the width; a time column's width is ignored here and serves its ISO text instead.
// SQL Server and Oracle get their national types, so text does not depend on the database's code
// page. PostgreSQL needs no case of its own: it takes the standard words.
std::string TypeOf(const TTableColumn &column, EDialect dialect) {
    const std::string width = std::to_string(column.Width);
    switch (column.Kind) {
    case EColumnKind::ckText:
        switch (dialect) {
        case EDialect::dlSqlServer:
            return "NVARCHAR(" + width + ")";
        case EDialect::dlOracle:
            return "NVARCHAR2(" + width + ")";
        default:
            return "VARCHAR(" + width + ")";
        }
    case EColumnKind::ckInteger:
        // Oracle has no BIGINT column type; 19 digits hold the largest signed 64-bit number,
        // 9223372036854775807.
        return dialect == EDialect::dlOracle ? "NUMBER(19)" : "BIGINT";
    case EColumnKind::ckReal:
        return dialect == EDialect::dlSqlServer ? "FLOAT"
               : dialect == EDialect::dlOracle  ? "BINARY_DOUBLE"
               : dialect == EDialect::dlMySql   ? "DOUBLE"
                                                : "DOUBLE PRECISION";
    case EColumnKind::ckTime:
    case EColumnKind::ckLocal:
        return dialect == EDialect::dlSqlServer ? "DATETIME2(0)"
               : dialect == EDialect::dlMySql   ? "DATETIME"
                                                : "TIMESTAMP";
    }
    return {};
}

// Digits at text[at..at+n) as a number; -1 when they are not all digits.
int Digits(const std::string &text, std::size_t at, std::size_t n) {
    int value = 0;
    // from_chars accepts a leading minus, so "-5" comes back as -5: callers must refuse everything
    // below zero, not just -1. They must also have checked that text reaches at + n.
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + n, value);
    return error == std::errc() && end == text.data() + at + n ? value : -1;
}

// "YYYY-MM-DD?hh:mm:ss" at the start of text, with any character between date and time.
std::optional<TTimeValue> DateTimeAt(const std::string &text) {
    // The length comes first, because the reads below go as far as position 18.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    TTimeValue t{Digits(text, 0, 4),  Digits(text, 5, 2),  Digits(text, 8, 2),
                 Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)};
    const std::chrono::year_month_day date{std::chrono::year{t.Year},
                                           std::chrono::month{static_cast<unsigned>(t.Month)},
                                           std::chrono::day{static_cast<unsigned>(t.Day)}};
    // date.ok() knows the months' lengths and leap years, so 2026-02-29 is refused. A second of 60
    // is let through, as a leap second is written.
    if (t.Year < 0 || !date.ok() || t.Hour < 0 || t.Hour > 23 || t.Minute < 0 || t.Minute > 59 ||
        t.Second < 0 || t.Second > 60)
        return std::nullopt;
    return t;
}

std::u16string Cut(const std::string &text, std::size_t width) {
    std::u16string wide = Utf16Of(text);
    if (wide.size() <= width)
        return wide;
    // A high surrogate at the cut would be half a character.
    std::size_t keep = width;
    // Widths count UTF-16 units, so a character outside the basic plane takes two. With width 3,
    // "ab" and such a character make 4 units; the unit at index 2 is the high half, so only "ab"
    // is kept.
    if (keep > 0 && wide[keep - 1] >= 0xD800 && wide[keep - 1] < 0xDC00)
        --keep;
    wide.resize(keep);
    return wide;
}

} // namespace

const std::vector<TTableColumn> &TableColumns() {
    // Never freed: a sender left behind in a call to a server that hangs may still read it
    // while the program ends.
    static const auto *columns = new std::vector<TTableColumn>([] {
        std::vector<TTableColumn> list;
        for (std::size_t i = 0; i < RECORD_COLUMN_COUNT; ++i) {
            const TRecordColumn &c = RECORD_COLUMNS[i];
            list.push_back({std::string(c.TableName), c.Kind, c.Width, i == ID_COLUMN_INDEX});
            // The time column makes two entries, so 20 record columns become 21 here, the UTC
            // value first and its text right after. TableValues pushes its values in this same
            // order.
            if (c.Kind == EColumnKind::ckTime)
                list.push_back({"time_iso", EColumnKind::ckText, c.Width});
        }
        return list;
    }());
    return *columns;
}

// Looks for a part of the name, case-sensitively, so "Microsoft SQL Server" matches too. A name
// that matches nothing gets the standard types.
EDialect DialectOf(const std::string &dbmsName) {
    if (Contains(dbmsName, "PostgreSQL"))
        return EDialect::dlPostgres;
    if (Contains(dbmsName, "SQL Server"))
        return EDialect::dlSqlServer;
    if (Contains(dbmsName, "MySQL") || Contains(dbmsName, "MariaDB"))
        return EDialect::dlMySql;
    if (Contains(dbmsName, "Oracle"))
        return EDialect::dlOracle;
    return EDialect::dlStandard;
}

std::string CreateTableSql(EDialect dialect) {
    std::string sql = "CREATE TABLE " + std::string(RECORD_TABLE) + " (";
    bool first = true;
    for (const TTableColumn &column : TableColumns()) {
        sql += first ? "\n  " : ",\n  ";
        first = false;
        sql += column.Name + " " + TypeOf(column, dialect);
        if (column.Key)
            sql += " NOT NULL PRIMARY KEY";
    }
    sql += "\n)";
    // MySQL's older utf8 stops at three bytes a character; utf8mb4 also holds those that need
    // four.
    if (dialect == EDialect::dlMySql)
        sql += " CHARACTER SET utf8mb4";
    return sql;
}

std::string InsertSql() {
    std::string names, markers;
    for (const TTableColumn &column : TableColumns()) {
        names.append(names.empty() ? "" : ", ").append(column.Name);
        markers += markers.empty() ? "?" : ", ?";
    }
    return "INSERT INTO " + std::string(RECORD_TABLE) + " (" + names + ") VALUES (" + markers + ")";
}

std::optional<TTimeValue> UtcOf(const std::string &iso) {
    const std::optional<TTimeValue> local = DateTimeAt(iso);
    // Exactly 25 characters: a time ending in "Z" or carrying fractions of a second is refused,
    // not guessed at.
    if (!local || iso.size() != 25 || iso[10] != 'T' || (iso[19] != '+' && iso[19] != '-') ||
        iso[22] != ':')
        return std::nullopt;
    const int offsetHours = Digits(iso, 20, 2), offsetMinutes = Digits(iso, 23, 2);
    if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
        return std::nullopt;
    using namespace std::chrono;
    // UTC is local time minus the offset. For 14:05:03+08:00 the offset is 480, the minutes become
    // 5 - 480 = -475, and the sum is 06:05:03; the arithmetic on sys_seconds also carries over
    // midnight, a month's end or a year's.
    const int offset = (iso[19] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
    const sys_seconds utc = sys_days{year{local->Year} / local->Month / local->Day} +
                            hours(local->Hour) + minutes(local->Minute - offset) +
                            seconds(local->Second);
    // floor rounds down before 1970 as well, where a plain cast would round towards zero and leave
    // a negative time of day.
    const sys_days day = floor<days>(utc);
    const year_month_day date{day};
    const hh_mm_ss time{utc - day};
    return TTimeValue{static_cast<int>(date.year()),
                      static_cast<int>(static_cast<unsigned>(date.month())),
                      static_cast<int>(static_cast<unsigned>(date.day())),
                      static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count())};
}

std::optional<TTimeValue> LocalOf(const std::string &text) {
    if (text.size() != 19 || text[10] != ' ')
        return std::nullopt;
    return DateTimeAt(text);
}

std::vector<TTableValue> TableValues(const std::vector<std::string> &cells) {
    std::vector<TTableValue> values;
    for (std::size_t i = 0; i < RECORD_COLUMN_COUNT; ++i) {
        const TRecordColumn &column = RECORD_COLUMNS[i];
        // A row shorter than the list still yields a value for each marker: the absent cells read
        // as empty, which gives empty text, or NULL for numbers and times.
        const std::string cell = i < cells.size() ? CsvTextValue(cells[i]) : std::string();
        switch (column.Kind) {
        case EColumnKind::ckText:
            values.emplace_back(Cut(cell, column.Width));
            break;
        case EColumnKind::ckInteger: {
            std::int64_t number = 0;
            // The whole cell must be the number: "12" is stored, "12x" is NULL. from_chars ignores
            // the PC's locale, so a decimal comma set there changes nothing for the seconds read
            // the same way below.
            const auto [end, error] =
                std::from_chars(cell.data(), cell.data() + cell.size(), number);
            if (error == std::errc() && end == cell.data() + cell.size() && !cell.empty())
                values.emplace_back(number);
            else
                values.emplace_back(std::monostate{});
            break;
        }
        case EColumnKind::ckReal: {
            double number = 0;
            const auto [end, error] =
                std::from_chars(cell.data(), cell.data() + cell.size(), number);
            if (error == std::errc() && end == cell.data() + cell.size() && !cell.empty())
                values.emplace_back(number);
            else
                values.emplace_back(std::monostate{});
            break;
        }
        case EColumnKind::ckTime:
            if (const auto utc = UtcOf(cell))
                values.emplace_back(*utc);
            else
                values.emplace_back(std::monostate{});
            // The text is kept even when the UTC value is NULL, so a time that could not be read
            // can still be seen in the table.
            values.emplace_back(Cut(cell, column.Width));
            break;
        case EColumnKind::ckLocal:
            if (const auto local = LocalOf(cell))
                values.emplace_back(*local);
            else
                values.emplace_back(std::monostate{});
            break;
        }
    }
    return values;
}

} // namespace qx715
