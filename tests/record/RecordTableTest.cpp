// A log row as the table's values, the table's SQL, the row ids, the meaning of SQLSTATEs and
// the next free log name.
#include "station/record/RecordTable.h"
#include "station/record/FreeLogName.h"
#include "station/record/RowId.h"
#include "station/record/SendOutcome.h"
#include "station/record/WideText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace qx715 {
namespace {

// Checks how one log row's text cells become typed database values, together with the SQL, row
// ids, error meanings and file names around them. Most tests are tables of input and expected
// result, walked by a loop that prints the input on failure. The row test writes cells by the
// log's column names and reads values back by the table's names, since the two differ (size
// becomes file_size). The tests share no state; the SQL test also reads a page from the source
// tree.
TEST(RecordTable, AnIsoTimeBecomesUtc) {
    // The offset is subtracted: 23:30 at -01:00 on 31 December is 00:30 UTC in the next year, and
    // 05:00 at +05:45 is 23:15 the day before. 2024 is a leap year, so the first hour of 1 March
    // there falls back to 29 February. A missing offset, a day that does not exist, a space for
    // the T and an empty text give no value.
    const struct {
        const char *Iso;
        std::optional<TTimeValue> Utc;
    } cases[] = {
        {"2026-12-22T14:05:03+08:00", TTimeValue{2026, 12, 22, 6, 5, 3}},
        {"2026-12-31T23:30:00-01:00", TTimeValue{2027, 1, 1, 0, 30, 0}},
        {"2027-01-01T05:00:00+05:45", TTimeValue{2026, 12, 31, 23, 15, 0}},
        {"2024-03-01T00:10:00+01:00", TTimeValue{2024, 2, 29, 23, 10, 0}},
        {"2026-12-22T14:05:03", std::nullopt},
        {"2026-02-30T14:05:03+08:00", std::nullopt},
        {"2026-12-22 14:05:03+08:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UtcOf(c.Iso), c.Utc) << c.Iso;
    // The local column is written with a space, and the form with T is refused, so the two time
    // columns cannot be mixed up unnoticed.
    EXPECT_EQ(LocalOf("2026-12-22 14:05:03"), (TTimeValue{2026, 12, 22, 14, 5, 3}));
    EXPECT_EQ(LocalOf("2026-12-22T14:05:03"), std::nullopt);
}

TEST(RecordTable, ALogRowBecomesTheTablesValues) {
    std::vector<std::string> cells(RECORD_COLUMN_COUNT);
    // Returns a reference, so assigning to it fills the cell. An unknown name throws, so a renamed
    // column fails the test instead of being passed over.
    const auto at = [&](std::string_view name) -> std::string & {
        for (std::size_t i = 0; i < RECORD_COLUMN_COUNT; ++i)
            if (RECORD_COLUMNS[i].Name == name)
                return cells[i];
        throw std::out_of_range(std::string(name));
    };
    at("time") = "2026-12-22T14:05:03+08:00";
    at("local_time") = "2026-12-22 14:05:03";
    at("station") = "线 2";
    at("adapter") = "'=1+2"; // as the CSV led it, for spreadsheets
    at("size") = "65536";
    at("error_code") = "-2";
    at("seconds") = "1.235";
    // An empty cell must become a database null (monostate), not the number 0.
    at("retries") = "";
    at("error_text") = std::string(999, 'x') + "固"; // one character over its column
    at("id") = "线 2/20261222T060503Z-0000abcd/7";
    const std::vector<TTableValue> values = TableValues(cells);
    const std::vector<TTableColumn> &columns = TableColumns();
    // The lookup below uses a column's index to read its value, so unequal sizes must stop the
    // test here.
    ASSERT_EQ(values.size(), columns.size());
    const auto value = [&](const std::string &name) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Name == name)
                return values[i];
        throw std::out_of_range(name);
    };
    EXPECT_EQ(value("time_utc"), TTableValue(TTimeValue{2026, 12, 22, 6, 5, 3}));
    EXPECT_EQ(value("time_iso"), TTableValue(u"2026-12-22T14:05:03+08:00"));
    EXPECT_EQ(value("time_local"), TTableValue(TTimeValue{2026, 12, 22, 14, 5, 3}));
    EXPECT_EQ(value("station"), TTableValue(u"线 2"));
    EXPECT_EQ(value("adapter"), TTableValue(u"=1+2"));
    EXPECT_EQ(value("file_size"), TTableValue(std::int64_t{65536}));
    EXPECT_EQ(value("error_code"), TTableValue(std::int64_t{-2}));
    EXPECT_EQ(value("seconds"), TTableValue(1.235));
    EXPECT_EQ(value("retries"), TTableValue(std::monostate{}));
    // All 1000 UTF-16 units come back, though the UTF-8 text is 1002 bytes: 999 of one byte and
    // one character of three.
    EXPECT_EQ(std::get<std::u16string>(value("error_text")), std::u16string(999, u'x') + u"固");
    EXPECT_EQ(value("row_id"), TTableValue(u"线 2/20261222T060503Z-0000abcd/7"));
    // A character beyond UTF-16's first plane is never cut in half.
    at("job") = std::string(15, 'j') + "\xF0\x9F\x98\x80";
    // The emoji takes two UTF-16 units, making 17 in all; a cut at 16 would leave half of it, so
    // 15 are expected. The cells are converted again because the lookup above still reads the
    // values made before job was set.
    EXPECT_EQ(std::get<std::u16string>(TableValues(cells)[7]), std::u16string(15, u'j'));
}

TEST(RecordTable, EachDatabaseGetsTypesItKnows) {
    // Says is a piece of SQL that the dialect's statement must contain. MariaDB shares the MySQL
    // dialect, and SQLite, which has none of its own here, gets the standard one.
    const struct {
        const char *Dbms;
        EDialect Dialect;
        const char *Says;
    } cases[] = {
        {"PostgreSQL", EDialect::dlPostgres, "time_utc TIMESTAMP"},
        {"Microsoft SQL Server", EDialect::dlSqlServer, "station NVARCHAR(100)"},
        {"MySQL", EDialect::dlMySql, "CHARACTER SET utf8mb4"},
        {"MariaDB", EDialect::dlMySql, "time_local DATETIME"},
        {"Oracle", EDialect::dlOracle, "file_size NUMBER(19)"},
        {"SQLite", EDialect::dlStandard, "seconds DOUBLE PRECISION"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DialectOf(c.Dbms), c.Dialect) << c.Dbms;
        const std::string sql = CreateTableSql(c.Dialect);
        EXPECT_NE(sql.find(c.Says), std::string::npos) << c.Dbms << ":\n" << sql;
        // The space keeps a longer name that merely starts with row_id from matching.
        EXPECT_NE(sql.find("row_id "), std::string::npos);
        EXPECT_NE(sql.find("NOT NULL PRIMARY KEY"), std::string::npos);
    }
    // The DBA's page gives each statement as the station runs it.
    std::ifstream in(std::string(QX715_SOURCE_DIR) + "/docs/database.md");
    // The extra parentheses keep this from being parsed as a function declaration. If the page
    // cannot be opened the text is empty, and each search below fails.
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A change to the SQL of these four dialects must be made in the page too, letter for letter.
    // The standard dialect is not looked for there.
    for (EDialect dialect :
         {EDialect::dlPostgres, EDialect::dlSqlServer, EDialect::dlMySql, EDialect::dlOracle})
        EXPECT_NE(doc.find(CreateTableSql(dialect) + ";"), std::string::npos)
            << "docs/database.md lacks\n"
            << CreateTableSql(dialect);
    const std::string insert = InsertSql();
    // One placeholder for each column, or a row's values would not fit the statement.
    EXPECT_EQ(std::count(insert.begin(), insert.end(), '?'),
              static_cast<long>(TableColumns().size()));
}

TEST(RowId, NamesStationRunAndSequence) {
    // The seconds lie two days, 10 hours and 42 minutes after the start of 2027 in UTC; the second
    // number follows as eight hex digits.
    EXPECT_EQ(RunIdText(1798972920, 0x1a2b3c4d), "20270103T104200Z-1a2b3c4d");
    EXPECT_EQ(RowIdText("线 2", "20270103T104200Z-1a2b3c4d", 7),
              "线 2/20270103T104200Z-1a2b3c4d/7");
    // Two stations of one name started in the same second still never share a row id.
    TRowIds first("L2"), second("L2");
    EXPECT_NE(first.Run(), second.Run());
    // The sequence starts at 1 and counts within one TRowIds object.
    EXPECT_EQ(first.Next(), "L2/" + first.Run() + "/1");
    EXPECT_EQ(first.Next(), "L2/" + first.Run() + "/2");
}

TEST(SendOutcome, TheSqlStateAloneDecides) {
    // Class 08 is a connection error and class 23 a broken constraint. HY000 is only the general
    // error, and its case is the one with the last member true; it must read as a lost connection.
    // An empty state counts as a plain failure.
    const struct {
        std::optional<TDbError> Error;
        ESendOutcome Outcome;
    } cases[] = {
        {std::nullopt, ESendOutcome::soCommitted},
        {TDbError{"23505", "duplicate key (PostgreSQL)", false}, ESendOutcome::soRefusedByKey},
        {TDbError{"23000", "Violation of PRIMARY KEY (SQL Server, MySQL)", false},
         ESendOutcome::soRefusedByKey},
        {TDbError{"08001", "could not connect", false}, ESendOutcome::soConnectionLost},
        {TDbError{"08S01", "communication link failure", false}, ESendOutcome::soConnectionLost},
        {TDbError{"HY000", "server closed the connection", true}, ESendOutcome::soConnectionLost},
        {TDbError{"42P01", "relation does not exist", false}, ESendOutcome::soFailed},
        {TDbError{"", "no word from the driver", false}, ESendOutcome::soFailed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SendOutcomeOf(c.Error), c.Outcome) << (c.Error ? c.Error->State : "none");
}

TEST(FreeLogName, TheFirstNumberNotTaken) {
    // The path itself is never handed back, even when it is not in the set: new.csv gives
    // new-2.csv. Numbers start at 2, so x.csv passes x-2 and x-3 and ends at x-4. The dot in
    // logs.d belongs to the folder and the one in .csv starts the name, so neither marks an
    // extension and the number goes last.
    const std::set<std::string> taken = {"shift-2.csv", "logs.d/a-2", "x-2.csv", "x-3.csv"};
    // The check is passed in, so the test needs no files on disk.
    const auto isTaken = [&](const std::string &name) { return taken.count(name) > 0; };
    const struct {
        const char *Path, *Free;
    } cases[] = {
        {"shift.csv", "shift-3.csv"}, {"x.csv", "x-4.csv"},       {"new.csv", "new-2.csv"},
        {"logs.d/a", "logs.d/a-3"},   {"logs.d/b", "logs.d/b-2"}, {".csv", ".csv-2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FreeLogName(c.Path, isTaken), c.Free) << c.Path;
}

TEST(WideText, ChineseAndBrokenBytesConvert) {
    EXPECT_EQ(Utf16Of("线 2 固件"), u"线 2 固件");
    EXPECT_EQ(Utf8Of(u"线 2 固件"), "线 2 固件");
    // The literal is split because a b right after \xFF would be read as a further hex digit. The
    // byte FF is never valid UTF-8 and becomes the replacement character, while its neighbours
    // stay.
    EXPECT_EQ(Utf16Of("a\xFF"
                      "b"),
              u"a\uFFFDb");
    // Four UTF-8 bytes become one surrogate pair, two UTF-16 units.
    EXPECT_EQ(Utf16Of("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Utf16Of(""), u"");
}

} // namespace
} // namespace qx715
