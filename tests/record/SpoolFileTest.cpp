// The CSV log as the spool: its records read back from an offset, where the unsent rows begin
// after a restart, and the mark beside it.
#include "station/record/SpoolFile.h"
#include "station/record/CsvRecords.h"
#include "station/record/StationLog.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qx715 {
namespace {

// Checks that the CSV log can double as the queue of rows to send. CsvRecords splits text into
// records with their end offsets, ResumeOffset compares a saved mark with the log to choose the
// starting byte, and SpoolRows lists the rows from there. Rows are built through StationCsvLine,
// so the offsets come from the real line format.
std::string Row(const std::string &id, const std::string &error = "") {
    TStationRecord r;
    r.Time = "2026-12-22T14:05:03+08:00";
    r.Station = "L2";
    r.ErrorText = error;
    r.Id = id;
    return StationCsvLine(r);
}

TEST(CsvRecords, ReadsQuotedLineEndsAndLeavesAHalfWrittenLine) {
    const std::string text = "a,\"b,\r\nc\"\"d\"\r\n,x\r\n"
                             "half,";
    const std::vector<TCsvRecord> records = CsvRecords(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Fields, (std::vector<std::string>{"a", "b,\r\nc\"d"}));
    EXPECT_EQ(records[1].Fields, (std::vector<std::string>{"", "x"}));
    // "half," is 5 bytes, so the second record ends just before it; an unfinished line gives no
    // record.
    EXPECT_EQ(records[1].End, text.size() - 5);
    EXPECT_EQ(CsvRecords(text, records[0].End).size(), 1u);
    EXPECT_EQ(CsvTextValue("'=1+2"), "=1+2");
    // The apostrophe goes only where it guards a formula, so text that really starts with one is
    // kept.
    EXPECT_EQ(CsvTextValue("'quoted'"), "'quoted'");
}

TEST(SpoolFile, AfterARestartTheRowsGoFromTheMarkOrAllAgain) {
    // The three bytes before the header count too, as offsets are bytes from the start of the log.
    const std::string header = "\xEF\xBB\xBF" + StationCsvHeader();
    // This row holds a line break inside quotes, so a line end alone does not end a row.
    const std::string one = Row("L2/r/1", "two\r\nlines"), two = Row("L2/r/2"),
                      three = Row("L2/r/3");
    const std::string log = header + one + two + three;
    const std::size_t afterOne = header.size() + one.size(), afterTwo = afterOne + two.size();
    // A mark is the end of the last row sent plus that row's id, and both must fit the log.
    // Otherwise sending starts over after the header.
    const struct {
        const char *Name;
        TSpoolMark Mark;
        std::size_t From;
    } cases[] = {
        {"no mark", {}, header.size()},
        {"the mark fits", {afterTwo, "L2/r/2"}, afterTwo},
        {"the mark fits its first row", {afterOne, "L2/r/1"}, afterOne},
        {"another row ends there (the log was replaced)", {afterTwo, "L2/r/9"}, header.size()},
        {"no row ends there", {afterTwo - 3, "L2/r/2"}, header.size()},
        {"beyond the log (it was cut)", {log.size() + 10, "L2/r/3"}, header.size()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResumeOffset(log, c.Mark), c.From) << c.Name;
    std::size_t skipped = 0;
    const std::vector<TSpoolRow> rows = SpoolRows(log, afterOne, skipped);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Id, "L2/r/2");
    EXPECT_EQ(rows[1].End, log.size());
    EXPECT_EQ(skipped, 0u);
    // The added line does not have this version's fields, so it is counted as skipped rather than
    // returned.
    SpoolRows(log + "a,row,of,another,version\r\n", afterTwo, skipped);
    EXPECT_EQ(skipped, 1u);
}

TEST(SpoolFile, TheMarkReadsBackAndATornOneIsNone) {
    test::TTempDir dir;
    const std::string path = (dir.Path() / "shift.csv.sent").string();
    EXPECT_EQ(ReadSpoolMark(path).Offset, 0u) << "no file";
    ASSERT_EQ(WriteSpoolMark(path, {12345, "线 2/r/7"}), "");
    EXPECT_EQ(ReadSpoolMark(path).Offset, 12345u);
    EXPECT_EQ(ReadSpoolMark(path).Id, "线 2/r/7");
    // The first text breaks off inside the number: 123 could be the start of 12345, so without the
    // lines after it the number is not used.
    for (const char *torn : {"qx715-sent 1\n123", "qx715-sent 1\n12x\nid\n", "other\n1\nid\n"}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << torn;
        EXPECT_EQ(ReadSpoolMark(path).Offset, 0u) << torn;
    }
}

} // namespace
} // namespace qx715
