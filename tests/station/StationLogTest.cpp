// The station log's lines: CSV as RFC 4180 reads it, JSON Lines, the time stamps, the format
// chosen by the file's name, and a log read back whole.
#include "station/record/StationLog.h"
#include "station/record/StationLogWriter.h"

#include "CsvRead.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qx715::cli {
namespace {

// Binary mode keeps the byte-order mark and each CR LF as they are on disk. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The awkward content in one record: commas, quotes, a line end, non-ASCII text, a zero byte, a
// negative code and an empty field. SAMPLE_FIELDS is the same record as a CSV reader must return
// it, so change the two together.
TStationRecord Sample() {
    TStationRecord r;
    r.Time = "2026-12-22T14:05:03+08:00";
    r.LocalTime = "2026-12-22 14:05:03";
    r.Station = "Line 2, bench \"B\"";
    r.Port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1-if00-port0";
    r.Adapter = "usb-FTDI_FT232R_USB_UART_A10K1-if00-port0";
    // Logged as two hex digits a byte: these six become "3137363800AB", and the zero byte does not
    // cut the text short.
    r.DeviceAnswer = {0x31, 0x37, 0x36, 0x38, 0x00, 0xAB};
    r.Job = "update";
    r.File = "固件 v2.bin";
    r.Size = 65536;
    r.Sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    r.Result = "failed";
    r.ErrorCode = -2;
    r.ErrorText = "Device not ack\nafter 3 tries, \"block\" 12";
    r.Bytes = 3072;
    // Logged with three decimals, rounded: 1.23456 becomes 1.235, where cutting it off would give
    // 1.234.
    r.Seconds = 1.23456;
    r.Retries = 2;
    r.Trace = "logs/debug-usb-FTDI_FT232R_USB_UART_A10K1-if00-port0-20261222-140500.log";
    // An empty field between filled ones must keep its column, or the resends and the id would
    // move one to the left.
    r.TraceError = "";
    r.Resends = 1;
    r.Id = "Line 2, bench \"B\"/20261222T060503Z-0000abcd/7";
    return r;
}

// In CSV column order. The tests below pick values by position (4 is the adapter, 12 the error
// text), so a column put in the middle moves each position after it, also in plain numbers such as
// records[2][10].
const std::vector<std::string> SAMPLE_FIELDS = {
    "2026-12-22T14:05:03+08:00",
    "2026-12-22 14:05:03",
    "Line 2, bench \"B\"",
    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1-if00-port0",
    "usb-FTDI_FT232R_USB_UART_A10K1-if00-port0",
    "3137363800AB",
    "update",
    "固件 v2.bin",
    "65536",
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    "failed",
    "-2",
    "Device not ack\nafter 3 tries, \"block\" 12",
    "3072",
    "1.235",
    "2",
    "logs/debug-usb-FTDI_FT232R_USB_UART_A10K1-if00-port0-20261222-140500.log",
    "",
    "1",
    "Line 2, bench \"B\"/20261222T060503Z-0000abcd/7"};

// A comma, a quote or a line end puts the field in quotes, and each inner quote is doubled. Blanks
// at the ends do so too, though RFC 4180 does not ask for it. An empty text gets no quotes.
TEST(StationLog, QuotesAFieldOnlyWhereRfc4180NeedsIt) {
    const struct {
        const char *Text, *Field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nend", "\"line\nend\""},
        {" padded ", "\" padded \""},
        {"串口 1", "串口 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CsvField(c.Text), c.Field) << c.Text;
}

// The last extension decides, in upper or lower case: "station.csv.txt" is no CSV log, and "csv"
// without a dot has no extension. For such a name the constructor throws, so a wrong name shows
// before the first row.
TEST(StationLog, ChoosesTheFormatByTheFilesExtension) {
    EXPECT_EQ(StationLogFormatFor("station.csv"), EStationLogFormat::Csv);
    EXPECT_EQ(StationLogFormatFor("logs/STATION.CSV"), EStationLogFormat::Csv);
    EXPECT_EQ(StationLogFormatFor("station.jsonl"), EStationLogFormat::JsonLines);
    EXPECT_EQ(StationLogFormatFor("station.ndjson"), EStationLogFormat::JsonLines);
    EXPECT_EQ(StationLogFormatFor("station.json"), std::nullopt);
    EXPECT_EQ(StationLogFormatFor("station.csv.txt"), std::nullopt);
    EXPECT_EQ(StationLogFormatFor("csv"), std::nullopt);
    EXPECT_THROW(TStationLog("station.log"), std::invalid_argument);
}

// The offset is in minutes east of UTC. 1798034703 is 14:05:03 UTC, so 480 gives 22:05:03. For
// -210 the sign is written once, ahead of hours and minutes: "-03:30".
TEST(StationLog, WritesIsoTimesWithTheirOffset) {
    const struct {
        std::time_t Utc;
        int Offset;
        const char *Text;
    } cases[] = {
        {0, 0, "1970-01-01T00:00:00+00:00"},
        {1798034703, 480, "2026-12-23T22:05:03+08:00"},
        {1798034703, -210, "2026-12-23T10:35:03-03:30"},
        {1798034703, 345, "2026-12-23T19:50:03+05:45"},
        {1798070340, 60, "2026-12-24T00:59:00+01:00"}, // the offset moves the date on
        {1709164800, 0, "2024-02-29T00:00:00+00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsoTimeText(c.Utc, c.Offset), c.Text);
}

#ifndef _WIN32
// A POSIX zone text counts hours west of UTC, so "CST-8" is eight hours ahead and gives "+08:00".
// TZ belongs to the whole process, so the test puts back what it found.
TEST(StationLog, TakesTheOffsetFromTheLocalTimeZone) {
    const char *saved = std::getenv("TZ");
    // A copy, because setenv may overwrite the text that getenv pointed to. Later on, saved serves
    // only to tell whether TZ was set.
    const std::string restore = saved ? saved : "";
    const auto at = std::chrono::system_clock::from_time_t(1798034703);
    for (const auto &[zone, text] : {std::pair{"CST-8", "2026-12-23T22:05:03+08:00"},
                                     std::pair{"NST+3:30", "2026-12-23T10:35:03-03:30"},
                                     std::pair{"UTC0", "2026-12-23T14:05:03+00:00"}}) {
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; localtime_r is not bound to do so by itself.
        tzset();
        // EXPECT, not ASSERT: a failure must not leave the test before TZ is restored.
        EXPECT_EQ(IsoLocalTime(at), text) << zone;
    }
    // Unset is not the same as empty: without TZ the system's own zone applies, so a variable that
    // was not there is removed again.
    if (saved)
        setenv("TZ", restore.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
#endif

TEST(StationLog, CsvFileStartsWithMarkAndHeaderOnceAndReadsBack) {
    test::TTempDir dir;
    const TStationLog log((dir.Path() / "station.csv").string());
    TStationRecord second = Sample();
    second.Result = "ok";
    second.ErrorCode = 0;
    second.ErrorText = "";
    second.DeviceAnswer.clear();
    ASSERT_EQ(log.Append(Sample()).Text, "");
    ASSERT_EQ(log.Append(second).Text, "");

    const std::string text = ReadAll(log.Path());
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    // Skips the three bytes of the mark, which would otherwise become part of the first column's
    // name. The ASSERT above has made sure they are there.
    const auto records = ParseCsv(text.substr(3));
    // The header and two rows. The line end in the sample's error text lies inside quotes and must
    // not make a fourth record.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::vector<std::string>{
                              "time",          "local_time", "station",     "port",    "adapter",
                              "device_answer", "job",        "file",        "size",    "sha256",
                              "result",        "error_code", "error_text",  "bytes",   "seconds",
                              "retries",       "trace",      "trace_error", "resends", "id"}));
    EXPECT_EQ(records[1], SAMPLE_FIELDS);
    EXPECT_EQ(records[2][5], "");
    EXPECT_EQ(records[2][10], "ok");
    EXPECT_EQ(records[2][12], "");
}

// The second record's port holds the byte 0xFF, which is not valid in UTF-8. A strict dump by
// nlohmann::json would throw on it; the line must carry U+FFFD (EF BF BD) in its place.
TEST(StationLog, JsonLinesReadBackWithTheirTypes) {
    test::TTempDir dir;
    const TStationLog log((dir.Path() / "station.ndjson").string());
    TStationRecord odd = Sample();
    odd.Port = "/dev/tty\xFF"; // not UTF-8: still a line
    ASSERT_EQ(log.Append(Sample()).Text, "");
    ASSERT_EQ(log.Append(odd).Text, "");

    std::istringstream in(ReadAll(log.Path()));
    std::vector<nlohmann::json> lines;
    // JSON escapes the line end in the error text, so one record stays one line. On a torn line
    // parse throws, which fails the test.
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    const nlohmann::json &j = lines[0];
    EXPECT_EQ(j["time"], SAMPLE_FIELDS[0]);
    EXPECT_EQ(j["local_time"], SAMPLE_FIELDS[1]);
    EXPECT_EQ(j["station"], SAMPLE_FIELDS[2]);
    EXPECT_EQ(j["adapter"], SAMPLE_FIELDS[4]);
    EXPECT_EQ(j["device_answer"], "3137363800AB");
    EXPECT_EQ(j["file"], "固件 v2.bin");
    EXPECT_EQ(j["size"], 65536);
    EXPECT_EQ(j["sha256"], SAMPLE_FIELDS[9]);
    EXPECT_EQ(j["error_code"], -2);
    EXPECT_EQ(j["error_text"], SAMPLE_FIELDS[12]);
    EXPECT_EQ(j["bytes"], 3072);
    EXPECT_DOUBLE_EQ(j["seconds"].get<double>(), 1.235);
    EXPECT_EQ(j["retries"], 2);
    EXPECT_EQ(j["resends"], 1);
    EXPECT_EQ(j["trace"], SAMPLE_FIELDS[16]);
    EXPECT_EQ(lines[1]["port"], "/dev/tty\xEF\xBF\xBD");
}

// The folder "missing" does not exist. Append has to report that in its return value; it neither
// makes the folder nor throws.
TEST(StationLog, SaysWhyALineCouldNotBeAppended) {
    test::TTempDir dir;
    const TStationLog log((dir.Path() / "missing" / "station.csv").string());
    EXPECT_FALSE(log.Append(Sample()).empty());
}

} // namespace
} // namespace qx715::cli

namespace qx715::cli {
namespace {

// The first character decides: "a=b" and " =x" stay as they are. An apostrophe already there is
// not doubled, so the cell alone does not tell whether it was added.
TEST(StationLog, TextThatASpreadsheetWouldEvaluateIsLedByAnApostrophe) {
    const struct {
        const char *Text, *Cell;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"+31 line", "'+31 line"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"plain", "plain"},
        {"a=b", "a=b"},
        {"", ""},
        {" =x", " =x"},
        {"'quoted", "'quoted"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CsvText(c.Text), c.Cell) << c.Text;
    // The numbers stay numbers, a negative error code among them.
    TStationRecord r = Sample();
    // Needs both steps: the apostrophe for the leading =, then CSV quoting for the comma and the
    // quotes. Parsing undoes the quoting, and the apostrophe stays.
    r.Adapter = "=HYPERLINK(\"http://x\",\"y\")";
    const auto fields = ParseCsv(StationCsvLine(r)).at(0);
    EXPECT_EQ(fields[4], "'" + r.Adapter);
    EXPECT_EQ(fields[11], "-2");
}

TEST(StationLog, AnExistingLogWithAnotherHeaderIsRefusedNamingTheDifference) {
    test::TTempDir dir;
    // Ends in CR LF, so a row can follow it directly in the cases below.
    const std::string header = StationCsvHeader();
    const std::string older = "time,station,port,adapter,device_answer,job,file,size,sha256,"
                              "result,error_code,error_text,bytes,seconds,retries,trace\r\n";
    // The header of the version before the row ids: all but the last column.
    const std::string beforeIds = header.substr(0, header.rfind(',')) + "\r\n";
    const struct {
        const char *Name;
        std::string Content; // none: no file
        bool Folder;
        std::string Says; // empty: accepted
    } cases[] = {
        {"new", "", false, ""},
        {"this version's", "\xEF\xBB\xBF" + header + "a,row\r\n", false, ""},
        {"without its mark", header, false, ""},
        {"an older version's", "\xEF\xBB\xBF" + older, false,
         "column 2 is 'station' there and 'local_time' here"},
        {"no CSV log at all", "hello\n", false, "column 1 is 'hello' there and 'time' here"},
        {"before the ids", "\xEF\xBB\xBF" + beforeIds + "a,row\r\n", false,
         "is 'id' here and missing there"},
        {"a folder", "", true, "not a regular file"},
    };
    for (const auto &c : cases) {
        const std::filesystem::path path = dir.Path() / (std::string(c.Name) + ".csv");
        if (c.Folder)
            std::filesystem::create_directory(path);
        else if (!c.Content.empty())
            std::ofstream(path, std::ios::binary) << c.Content;
        const TStationLog log(path.string());
        // Open returns nothing when the log can take rows, otherwise the problem. For a new log it
        // also creates the file with its header, which the check on the content below relies on.
        const auto opened = log.Open();
        const std::string problem = opened ? opened->Detail : "";
        if (c.Says.empty()) {
            EXPECT_EQ(problem, "") << c.Name;
            // Two starts are accepted, because a log that came without the mark may stay without
            // it.
            EXPECT_EQ(ReadAll(path).rfind("\xEF\xBB\xBF" + header, 0) == 0 ||
                          ReadAll(path).rfind(header, 0) == 0,
                      true)
                << c.Name;
        } else {
            EXPECT_NE(problem.find(c.Says), std::string::npos) << c.Name << ": " << problem;
        }
    }
    EXPECT_TRUE(TStationLog((dir.Path() / "missing" / "s.csv").string()).Open());
    EXPECT_EQ(ReadAll(dir.Path() / "this version's.csv"), "\xEF\xBB\xBF" + header + "a,row\r\n")
        << "opening writes nothing into a log with rows";
    EXPECT_EQ(ReadAll(dir.Path() / "before the ids.csv"), "\xEF\xBB\xBF" + beforeIds + "a,row\r\n")
        << "a refused log is never rewritten";
    // The refusal names a name that is free.
    std::ofstream(dir.Path() / "before the ids-2.csv") << "taken";
    // The "-2" name was taken just above, so the next free one is "-3". If Open accepted the log,
    // value_or gives an empty Detail and the search fails, with no access to an empty optional.
    EXPECT_NE(TStationLog((dir.Path() / "before the ids.csv").string())
                  .Open()
                  .value_or(TSetupProblem{})
                  .Detail.find("such as " + (dir.Path() / "before the ids-3.csv").string()),
              std::string::npos);
}

// The log fails a row now and then: every row goes in once, in order, with the row after it.
TEST(StationLogWriter, KeepsTheRowsThatCouldNotBeWrittenAndWritesThemWithTheNext) {
    test::TTempDir dir;
    const TStationLog log((dir.Path() / "station.jsonl").string());
    const struct {
        const char *Name;
        std::vector<bool> Fails;       // of each write, in turn
        std::vector<std::size_t> Kept; // rows kept after each row added
    } cases[] = {
        {"never fails", {false, false, false}, {0, 0, 0}},
        {"fails once", {true, false, false}, {1, 0, 0}},
        {"fails twice in a row", {false, true, true, false}, {0, 1, 2, 0}},
        {"never comes back", {true, true, true}, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        // Both are declared before the writer, whose callback refers to them, so they outlive it.
        std::string file;
        std::size_t call = 0;
        // The callback stands for the write: it gets the lines and returns the reason of a
        // failure, or an empty string. Fails has one entry for each row added, so a second write
        // for the same row would in the end run past the list, and at() would throw.
        TStationLogWriter writer(log, [&](const std::string &lines) -> std::string {
            if (c.Fails.at(call++))
                return "No space left on device";
            // Reached only by a write that succeeds. In "fails twice in a row" the fourth write
            // brings rows 1, 2 and 3 together, and then no row is kept.
            file += lines;
            return {};
        });
        for (std::size_t row = 0; row < c.Kept.size(); ++row) {
            TStationRecord record = Sample();
            // The row's number travels as its byte count, so reading the file back shows both a
            // wrong order and a repeated row.
            record.Bytes = static_cast<std::int64_t>(row);
            const TAppendProblem problem = writer.Add(record);
            EXPECT_EQ(problem.empty(), c.Kept[row] == 0) << c.Name << " row " << row;
            EXPECT_EQ(writer.Kept().size(), c.Kept[row]) << c.Name << " row " << row;
        }
        std::istringstream in(file);
        std::int64_t expected = 0;
        for (std::string line; std::getline(in, line); ++expected)
            EXPECT_EQ(nlohmann::json::parse(line)["bytes"], expected) << c.Name;
        // Rows written and rows kept must add up to the rows added: 0 + 3 = 3 for "never comes
        // back".
        EXPECT_EQ(static_cast<std::size_t>(expected) + writer.Kept().size(), c.Kept.size())
            << c.Name << ": each row once";
    }
}

#ifndef _WIN32
// Another reader than ours: Python's csv module reads the log a spreadsheet would open.
TEST(StationLog, PythonsCsvReaderReadsHostileNamesBack) {
    test::TTempDir dir;
    const TStationLog log((dir.Path() / "station.csv").string());
    const std::vector<std::string> names = {"usb-FTDI_A1-if00",
                                            "usb-串口_1",
                                            "usb-Evil\x1b[31m-if00",
                                            "=1+2-if00",
                                            "usb-New\nline, \"quoted\"",
                                            "-x",
                                            "@y",
                                            "\tz",
                                            " padded "};
    for (const std::string &name : names) {
        TStationRecord r = Sample();
        r.Adapter = name;
        r.Station = name;
        // Here the name follows other text, so its first character no longer leads the cell and no
        // apostrophe is expected.
        r.ErrorText = "failed on " + name;
        ASSERT_EQ(log.Append(r).Text, "");
    }
    const std::string script = dir.Path() / "read.py";
    // utf-8-sig drops the mark, and newline='' leaves line ends inside quoted fields to the csv
    // module. json.dumps writes plain ASCII, so the output does not depend on the locale.
    std::ofstream(script) << "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                             "    print(json.dumps(list(csv.DictReader(f))))\n";
    const std::string command =
        std::string(QX715_PYTHON3) + " '" + script + "' '" + log.Path() + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Read to the end before pclose; closing early could break the pipe while Python still writes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0) << out;
    const nlohmann::json rows = nlohmann::json::parse(out);
    ASSERT_EQ(rows.size(), names.size()) << out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string shown = CsvText(names[i]);
        EXPECT_EQ(rows[i]["adapter"], shown) << i;
        EXPECT_EQ(rows[i]["station"], shown) << i;
        EXPECT_EQ(rows[i]["error_text"], "failed on " + names[i]) << i;
        EXPECT_EQ(rows[i]["error_code"], "-2") << "a number, as it was";
        EXPECT_EQ(rows[i]["local_time"], "2026-12-22 14:05:03");
    }
    // Written out, not taken from CsvText, so that a change in CsvText cannot move the expected
    // value along with the result.
    EXPECT_EQ(rows[0]["adapter"], "usb-FTDI_A1-if00");
    EXPECT_EQ(rows[3]["adapter"], "'=1+2-if00");
}
#endif

} // namespace
} // namespace qx715::cli
