// The progress views fed with a made-up job: what each prints, and the terminal's redraw limit.
#include "cli/views/JobViews.h"
#include "cli/views/ProgressFormat.h"
#include "cli/views/Summary.h"
#include "station/text/DisplayText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <sstream>

namespace qx715::test {
namespace {

using namespace cli;
using namespace std::chrono_literals;

// A 20000-byte job reported after every block, 10 ms apart, on a clock the test moves.
struct TFakeJob {
    // Starts an hour past the clock's zero, so the start time of a job differs from a default time
    // point.
    TClock::time_point Now = TClock::time_point{} + 1h;
    // Holds one slot for the whole life of the job; Pointers and the view calls refer to that same
    // element, so changes to the row are seen without passing it again.
    std::deque<TStationSlot> Slots{1};
    TStationTally Tally;

    TFakeJob() {
        Slots[0].Adapter = Slots[0].Path = "/dev/ttyUSB0";
        Slots[0].Row.Label = "/dev/ttyUSB0";
        Slots[0].Row.TracePath = "debug.log";
    }
    TPortRow &Row() { return Slots[0].Row; }
    std::vector<const TStationSlot *> Pointers() const { return {&Slots[0]}; }
    // The slot and row are set to running, with their start time, before the view is told, so that
    // Started finds a consistent row. Tests that need only an unfinished job call this instead of
    // Run.
    void Start(TStationView &view) {
        Slots[0].State = TSlotState::ssRunning;
        Row().State = TRowState::rsRunning;
        Row().Started = Now;
        view.Started(Slots[0]);
    }
    // Plays a whole job in the order start, progress with ticks, end, finish. A good run makes 79
    // reports and ends after 800 ms; a failing one stops at the 40th, with 10240 bytes done.
    void Run(TStationView &view, bool fail = false) {
        Start(view);
        TPortRow &row = Row();
        // The bound is rounded up by 255 so the last, partial block is reported: 78 blocks make
        // 19968 bytes, and the 79th step reaches 20224, which is clamped to 20000.
        for (std::int64_t done = 256; done <= 20000 + 255; done += 256) {
            Now += 10ms;
            row.Done = std::min<std::int64_t>(done, 20000);
            row.Total = 20000;
            view.Progress(Slots[0]);
            // One retry, right after the second block is reported. Address 256 and attempt 2 are
            // what the plain view's test expects to read as 0x00000100 and "attempt 2".
            if (done == 512)
                view.Retry(Slots[0], TJobRetry{0x2E, 256, 2, false});
            view.Tick(Pointers(), Tally);
            if (fail && done > 10000)
                break;
        }
        // The end time, the totals and the state are filled in before Ended is called, as the view
        // gets its result from the row.
        Now += 10ms;
        row.Ended = Now;
        row.BytesSent = row.Done;
        row.Retries = 1;
        row.State = fail ? TRowState::rsFailed : TRowState::rsDone;
        Slots[0].State = fail ? TSlotState::ssFailed : TSlotState::ssDone;
        // These values come back in the expectations: code -2 in the error line of the plain view,
        // all four in the JSON event.
        if (fail) {
            row.Result = 1;
            row.Code = -2;
            row.ErrorText = "Device not ack";
            row.ExitStatus = 12;
        }
        view.Ended(Slots[0]);
        view.Tick(Pointers(), Tally);
        view.Finish(Pointers(), Tally, "");
    }
    // The clock function captures this, so the job must outlive any view made with these options
    // and must not be moved meanwhile.
    TJobViewOptions Options(bool quiet = false) {
        TJobViewOptions o;
        o.JobName = "update";
        o.Quiet = quiet;
        o.Now = [this] { return Now; };
        return o;
    }
};

// The search resumes one character after each match, so overlapping matches count as well.
int Count(const std::string &text, const std::string &what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Each block is about 1.28 % of the job, so most reports must print nothing. Every tenth has to
// appear once, and ten percent signs in total rule out any line in between.
TEST(PlainView, TenthsOnlyAndNoControlCharacters) {
    TFakeJob job;
    std::ostringstream out, err;
    const auto view = MakePlainView(out, err, job.Options());
    job.Run(*view);
    const std::string text = out.str();
    EXPECT_EQ(Count(text, "update started"), 1);
    for (int p = 10; p <= 100; p += 10)
        EXPECT_EQ(Count(text, ": " + std::to_string(p) + "% ("), 1) << p << "\n" << text;
    EXPECT_EQ(Count(text, "%"), 10);
    EXPECT_NE(text.find("retry CMD_WRITE_PROGRAM at 0x00000100, attempt 2"), std::string::npos);
    EXPECT_NE(text.find("/dev/ttyUSB0: done, 19.5 KiB in"), std::string::npos) << text;
    // Bytes from 0x80 up fail this test whether char is signed or not, so the check also demands
    // plain ASCII.
    for (char c : text)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
    EXPECT_TRUE(err.str().empty());
}

// Runs the same job twice. The retry in it must leave no trace in either: a failure writes one
// line to standard error and nothing to standard output, a success one line to standard output.
TEST(PlainView, QuietKeepsResultAndErrorsOnly) {
    for (bool fail : {false, true}) {
        TFakeJob job;
        std::ostringstream out, err;
        const auto view = MakePlainView(out, err, job.Options(true));
        job.Run(*view, fail);
        if (fail) {
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(
                err.str(),
                "qx715: /dev/ttyUSB0: failed: Device not ack (communication error, code -2)\n");
        } else {
            EXPECT_EQ(Count(out.str(), "\n"), 1) << out.str();
            EXPECT_EQ(out.str().rfind("/dev/ttyUSB0: done", 0), 0u) << out.str();
        }
    }
}

TEST(TtyView, RedrawsInPlaceAtMostTenTimesASecond) {
    TFakeJob job; // about 0.8 s of reports, one every 10 ms
    std::ostringstream out, err;
    const auto view = MakeTtyView(out, err, job.Options());
    job.Run(*view);
    const double seconds =
        std::chrono::duration<double>(job.Row().Ended - job.Row().Started).count();
    const std::string text = out.str();
    const int redraws = Count(text, "\r\x1b[K"); // one row each
    EXPECT_GE(redraws, 5);
    EXPECT_LE(redraws, static_cast<int>(seconds * 10) + 2);
    // With one row, a redraw moves up one line. The first has nothing above it to replace, hence
    // one move fewer than draws.
    EXPECT_EQ(Count(text, "\x1b[1A"), redraws - 1); // every redraw but the first moves up
    EXPECT_NE(text.find("KiB/s"), std::string::npos);
    EXPECT_NE(text.find(" left"), std::string::npos);
    EXPECT_NE(text.find("100%"), std::string::npos);
    EXPECT_NE(text.find("/dev/ttyUSB0: done"), std::string::npos);
}

// The warning has to erase the drawn row, print itself, and leave the next draw to start fresh
// below it.
TEST(TtyView, WarningStaysWholeAboveTheRows) {
    // One terminal: the rows and the warning interleave as a person sees them.
    TFakeJob job;
    std::ostringstream screen;
    const auto view = MakeTtyView(screen, screen, job.Options());
    job.Start(*view);
    view->Tick(job.Pointers(), job.Tally);
    TStationWarning slowPort;
    slowPort.Subject = "usb-X";
    // 200 characters take at least three lines at 80 columns, so moving up one line after it would
    // land inside the warning.
    slowPort.Detail = std::string(200, 'w'); // wraps at 80 columns
    view->Warn(screen, slowPort);
    // Goes past the redraw limit of a tenth of a second, so the next tick really draws and the
    // check for a move up after the warning means something.
    job.Now += 200ms;
    view->Progress(job.Slots[0]);
    view->Tick(job.Pointers(), job.Tally);
    const std::string text = screen.str();
    const std::size_t warning = text.find("qx715: warning:");
    ASSERT_NE(warning, std::string::npos);
    // The row drawn before it is taken away first; the row after it starts below it.
    const std::size_t cleared = text.rfind("\x1b[1A\r\x1b[J", warning);
    EXPECT_NE(cleared, std::string::npos);
    // Both searches must meet at the same place: the last move up before the warning is the one
    // that erases.
    EXPECT_EQ(cleared, text.rfind("\x1b[1A", warning));
    EXPECT_EQ(text.find("\x1b[1A", warning), std::string::npos)
        << "a redraw moved up over the warning";
}

// 10240 of 40960 bytes is 25 %, or 3 of 12 cells. 10 KiB in 2 s gives 5 KiB/s, and the remaining
// 30 KiB then take 6 s.
TEST(BarRow, ShowsPercentBytesRateAndTimeLeft) {
    TPortRow row;
    row.Label = "/dev/pts/3";
    row.State = TRowState::rsRunning;
    row.Started = TClock::time_point{} + 1h;
    row.Done = 10240;
    row.Total = 40960;
    const std::string text = BarRow(row, row.Started + 2s, 12, 80);
    EXPECT_EQ(text,
              "/dev/pts/3   [###.........]  25%  10.0/40.0 KiB  5.0 KiB/s  0:06 left  sending");
    // A narrow terminal shortens the row rather than letting it wrap.
    EXPECT_LT(BarRow(row, row.Started + 2s, 12, 60).size(), 60u);
    // At 120 columns the bar gets longer, but it still starts at 13: the label padded to 12
    // columns, then a space.
    EXPECT_EQ(BarRow(row, row.Started + 2s, 12, 120).find("[#######.......................]"), 13u);
}

// Narrow terminals: the port name gives way first, then the figures; percent and state stay,
// and no row reaches the last column.
TEST(BarRow, NarrowTerminalsKeepPercentAndState) {
    TPortRow row;
    row.Label = "/dev/serial/by-id/usb-FTDI-0001";
    row.State = TRowState::rsRunning;
    row.Started = TClock::time_point{} + 1h;
    row.Done = 10240;
    row.Total = 40960;
    // As the width shrinks, the rate and time left go first, then the byte counts, then the bar,
    // while the name is cut from its front. Filled cells round down: 25 % of 10 cells is 2.5 and
    // shows as 2.
    struct TCase {
        std::size_t Width;
        std::string Row;
    } cases[] = {
        {80, "~/usb-FTDI-0001 [##........]  25%  10.0/40.0 KiB  5.0 KiB/s  0:06 left  sending"},
        {60, "~b-FTDI-0001 [##........]  25%  10.0/40.0 KiB  sending"},
        {40, "~b-FTDI-0001 [##........]  25%  sending"},
        {25, "~FTDI-0001  25%  sending"},
        {20, "~0001  25%  sending"},
    };
    for (const TCase &c : cases) {
        const std::string text = BarRow(row, row.Started + 2s, row.Label.size(), c.Width);
        EXPECT_EQ(text, c.Row) << c.Width;
        EXPECT_LT(text.size(), c.Width);
    }
    // The state is still running, so it is the zero counts that turn "sending" into "connecting"
    // and suppress the byte figures.
    row.Done = row.Total = 0; // the device test: no count yet
    EXPECT_EQ(BarRow(row, row.Started + 1s, 10, 80).find("0/0"), std::string::npos);
    EXPECT_NE(BarRow(row, row.Started + 1s, 10, 80).find("connecting"), std::string::npos);
}

TEST(TtyView, RedrawsAtTheNewWidthAfterAResize) {
    TFakeJob job;
    std::size_t columns = 100;
    TJobViewOptions options = job.Options();
    // Captured by reference, so changing the variable below acts as a resize between two ticks; it
    // must outlive the view.
    options.Columns = [&columns] { return columns; };
    std::ostringstream out, err;
    const auto view = MakeTtyView(out, err, options);
    job.Start(*view);
    job.Row().Done = 2560;
    job.Row().Total = 20000;
    view->Tick(job.Pointers(), job.Tally);
    columns = 30;
    job.Now += 200ms;
    // Remembers where the first draw ended, so only the second is examined.
    const std::size_t before = out.str().size();
    view->Tick(job.Pointers(), job.Tally);
    const std::string redraw = out.str().substr(before);
    EXPECT_NE(redraw.find("\x1b[J"), std::string::npos) << "the old rows are cleared";
    // Skips the three bytes of the last erase-line sequence to reach the row's text. The size
    // check then takes off one more for the newline that ends the row.
    const std::size_t rowStart = redraw.rfind("\x1b[K") + 3;
    EXPECT_LT(redraw.size() - rowStart - 1, 30u) << redraw;
}

// Uses the failing job, so that one run yields start, progress, failure and summary events. A line
// that is not complete JSON makes parse throw, which fails the test.
TEST(JsonView, OneParsableObjectPerEvent) {
    TFakeJob job;
    std::ostringstream out, err;
    const auto view = MakeJsonView(out, err, job.Options());
    job.Run(*view, true);
    std::istringstream lines(out.str());
    std::vector<nlohmann::json> events;
    for (std::string line; std::getline(lines, line);)
        events.push_back(nlohmann::json::parse(line));
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front()["event"], "start");
    int progress = 0;
    for (const auto &e : events)
        progress += e["event"] == "progress";
    // The job stops at 10240 of 20000 bytes, 51.2 %, so the tenths from 10 to 50 have been passed.
    EXPECT_EQ(progress, 5); // up to 50 %, where the job failed
    // Finish comes after Ended in the fake job, so the summary is the last event and the failure
    // the one before it.
    const auto &failed = events[events.size() - 2];
    EXPECT_EQ(failed["event"], "failed");
    EXPECT_EQ(failed["port"], "/dev/ttyUSB0");
    EXPECT_EQ(failed["result"], 1);
    EXPECT_EQ(failed["error_code"], -2);
    EXPECT_EQ(failed["error_text"], "Device not ack");
    EXPECT_EQ(failed["retries"], 1);
    EXPECT_EQ(failed["exit_status"], 12);
    EXPECT_TRUE(failed["bytes"].is_number() && failed["seconds"].is_number());
    EXPECT_EQ(events.back()["event"], "summary");
    EXPECT_EQ(events.back()["failed"], nlohmann::json::array({"/dev/ttyUSB0"}));
    EXPECT_NE(err.str().find("Device not ack"), std::string::npos);
}

// Only the middle row fails, with 0 bytes sent. The newline in the last expectation shows that no
// other port follows it in the list of failures.
TEST(SummaryTable, NamesTheFailedPorts) {
    std::vector<TPortRow> rows(3);
    const char *labels[] = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    for (int i = 0; i < 3; ++i) {
        rows[i].Label = labels[i];
        rows[i].State = i == 1 ? TRowState::rsFailed : TRowState::rsDone;
        rows[i].BytesSent = i == 1 ? 0 : 4096;
    }
    rows[1].Code = -2;
    rows[1].ErrorText = "Device not ack";
    rows[1].ExitStatus = 12;
    std::ostringstream out;
    PrintSummaryTable(out, rows);
    EXPECT_NE(out.str().find("/dev/ttyUSB1  FAILED (exit 12)  0"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Device not ack (communication error, code -2)"), std::string::npos);
    EXPECT_NE(out.str().find("2 of 3 succeeded; failed: /dev/ttyUSB1\n"), std::string::npos)
        << out.str();
}

// At a terminal's width no line of the summary reaches the last column: the port names are
// shortened (keeping their ends, readable from 80 columns) and an error that does not fit beside
// its row goes whole on lines of its own; with room enough each row is one line.
TEST(SummaryTable, FitsTheTerminalsWidthAndKeepsEveryErrorWhole) {
    // Long names, one with double-width characters, and a short one that needs no cutting.
    const std::vector<std::string> labels = {"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                                             "usb-串口适配器_测试-if00-port0",
                                             "usb-Prolific_PL2303-if00-port0", "COM3"};
    std::vector<TPortRow> rows;
    // Twelve rows use each label three times. Rows 1, 4, 7 and 10 are done and the other eight
    // failed, which gives the "4 of 12" looked for below.
    for (std::size_t i = 0; i < 3 * labels.size(); ++i) {
        TPortRow &row = rows.emplace_back();
        row.Label = labels[i % labels.size()];
        row.State = i % 3 == 1 ? TRowState::rsDone : TRowState::rsFailed;
        row.BytesSent = 24576;
        row.Code = -2;
        row.ExitStatus = 12;
        row.ErrorText = i % 2 ? "the port went away" : "Device not ack";
    }
    const struct {
        std::size_t Columns;
        bool OneLineEach;
    } cases[] = {{60, false}, {80, false}, {100, false}, {160, true}, {0, true}};
    // A width of 0 means no limit: the width check is skipped and each row must stay on one line.
    for (const auto &c : cases) {
        std::ostringstream out;
        PrintSummaryTable(out, rows, c.Columns);
        const std::string text = out.str();
        const std::string where = std::to_string(c.Columns) + " columns:\n" + text;
        std::istringstream lines(text);
        std::size_t count = 0, tableLines = 0;
        std::string joined;
        for (std::string line; std::getline(lines, line); ++count) {
            // The index of the closing count equals the number of lines above it: a heading and 12
            // rows make 13 when nothing wraps.
            if (line.rfind("4 of 12 succeeded", 0) == 0)
                tableLines = count;
            if (c.Columns > 0) {
                // Measured in columns, since a character such as 串 is three bytes but two columns.
                EXPECT_LT(DisplayWidth(line), c.Columns) << where;
            }
            // A line indented by two spaces continues the one before. Dropping one space and
            // appending it restores wrapped text with single spaces, so an error split over lines
            // can be found as one string.
            joined += (line.rfind("  ", 0) == 0 ? line.substr(1) : "\n" + line);
        }
        if (c.OneLineEach) {
            EXPECT_EQ(tableLines, rows.size() + 1) << where;
        }
        for (const std::string &label : labels) {
            if (c.Columns > 0 && c.Columns < 80)
                break; // the names are cut further there
            // The last nine bytes of the long labels are ASCII, so the cut cannot split a
            // character; a shorter label such as "COM3" is looked for whole.
            EXPECT_NE(joined.find(label.substr(label.size() > 9 ? label.size() - 9 : 0)),
                      std::string::npos)
                << "the name's end: " << where;
        }
        for (const TPortRow &row : rows)
            if (row.State == TRowState::rsFailed) {
                // The leading space matches both layouts: an error beside its row, and one on a
                // continuation line joined above.
                EXPECT_NE(joined.find(" " + row.ErrorText + " (communication error, code -2)"),
                          std::string::npos)
                    << where;
            }
        EXPECT_NE(joined.find("4 of 12 succeeded; failed:"), std::string::npos) << where;
    }
}

} // namespace
} // namespace qx715::test
