// The station log as the production record: refused at start when it cannot be written, rows
// kept while it fails mid-shift, a row for every device, traces named only when saved, and a
// hang-up that lets the running jobs end.
#include "CsvRead.h"
#include "StationFixture.h"
#include "station/text/DisplayText.h"

#include <csignal>
#include <map>

namespace qx715::test {
namespace {

using TRow = std::map<std::string, std::string>;
using qx715::Printable;

// The CSV log's rows by column name, read with the mark and header checked.
std::vector<TRow> CsvRows(const fs::path &path) {
    // An unreadable or missing log most likely shows up here as empty text, which then fails the
    // mark check below.
    const std::string text = ReadAll(path);
    // rfind with position 0 looks only at the very start, so this is a starts-with test for the
    // UTF-8 byte order mark. A failure is recorded and the reading goes on.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << path;
    // substr throws when its start lies past the end, so a log shorter than the mark is cut at its
    // own length and gives no text instead of an exception.
    const auto records = cli::ParseCsv(text.substr(std::min<std::size_t>(3, text.size())));
    std::vector<TRow> rows;
    for (std::size_t i = 1; i < records.size(); ++i) {
        TRow row;
        // Cells are paired with the header by position. A record shorter than the header leaves
        // its last columns out of the map, so at() on them throws and fails the test; cells beyond
        // the header are dropped.
        for (std::size_t c = 0; c < records[0].size() && c < records[i].size(); ++c)
            row[records[0][c]] = records[i][c];
        rows.push_back(row);
    }
    return rows;
}

TEST_F(Station, ALogThatCannotBeWrittenIsRefusedBeforeAnyDeviceIsProbed) {
    const fs::path older = Dir.Path() / "older.csv";
    // This header has 'station' as its second column, where the present format has 'local_time'.
    // Appending to it would put values under the wrong names, so the first column that differs is
    // reported.
    std::ofstream(older, std::ios::binary)
        << "\xEF\xBB\xBFtime,station,port,adapter,device_answer,job,file,size,sha256,result,"
           "error_code,error_text,bytes,seconds,retries,trace\r\n";
    fs::create_directory(Dir.Path() / "folder.csv");
    const struct {
        const char *Log, *Says;
    } cases[] = {
        {"missing/station.csv", "No such file or directory"},
        {"folder.csv", "not a regular file"},
        {"older.csv", "column 2 is 'station' there and 'local_time' here"},
    };
    // The instrument is in place before the first run, so a station that got as far as probing
    // would find it. Without it the empty request list below would prove nothing.
    auto plug = Plug("usb-FTDI_Waiting");
    for (const auto &c : cases) {
        const TChildResult run =
            RunChild({QX715_EXE, "update", "image.bin", "--watch", Ids.string(), "--log", c.Log},
                     Dir.Path().string(), 10s);
        EXPECT_EQ(run.ExitStatus, 2) << c.Log << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Log << "\n" << run.Err;
    }
    EXPECT_TRUE(plug->Dev.Requests().empty()) << "nothing was probed";
    // The refusal must not create the log's missing folder on the way.
    EXPECT_FALSE(fs::exists(Dir.Path() / "missing"));
}

// The log's folder goes in the middle of a shift, and comes back or not: the row that could not
// be written waits, no new job starts meanwhile, and a row never written ends the run with 4.
TEST_F(Station, RowsThatCannotBeWrittenAreKeptAndNoJobStartsUntilTheLogIsBack) {
    // Both rounds use the same test folder, so the logs and the adapter links of the first are
    // removed before the second station starts; otherwise it would find the old devices at once.
    for (const bool comesBack : {true, false}) {
        const fs::path logs = Dir.Path() / "logs";
        fs::remove_all(logs);
        fs::remove_all(Ids);
        fs::create_directories(logs);
        auto child = Start({"--json", "--log", "logs/station.csv"});
        auto first = Plug("usb-FTDI_First");
        ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"")) << child->OutSoFar();
        fs::remove_all(logs); // a removed folder, as a full disk: the next append fails
        auto second = Plug("usb-FTDI_Second");
        // The output is searched from its start and already holds the first device's event, so
        // this waits for the second one. The job ends normally; only its row fails to be written.
        ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"", 2)) << child->OutSoFar();
        auto third = Plug("usb-FTDI_Third");
        ASSERT_TRUE(WaitOut(*child, "the station log cannot be written")) << child->OutSoFar();
        // That no job starts can only be seen by giving it time to start, so the test waits before
        // it counts.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(IspStarts(third->Dev), 0) << "no job while the log cannot take its row";
        if (comesBack) {
            fs::create_directories(logs);
            // The third device was never unplugged, so this third event comes only if the station
            // takes up the held job by itself once the folder is there again.
            ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"", 3)) << child->OutSoFar();
        }
        child->Signal(SIGINT);
        const TChildResult run = child->Wait(10s);
        if (comesBack) {
            EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
            EXPECT_NE(run.Err.find("written again"), std::string::npos) << run.Err;
            EXPECT_EQ(third->Dev.ProgramMemory(), Padded(Image)) << "started once it was back";
            const std::vector<TRow> rows = CsvRows(logs / "station.csv");
            // Three devices leave two rows, because the first device's row was deleted together
            // with the folder.
            ASSERT_EQ(rows.size(), 2u) << ReadAll(logs / "station.csv");
            EXPECT_EQ(rows[0].at("adapter"), "usb-FTDI_Second") << "the kept row, in its place";
            EXPECT_EQ(rows[1].at("adapter"), "usb-FTDI_Third");
            for (const TRow &row : rows)
                EXPECT_EQ(row.at("result"), "ok");
        } else {
            EXPECT_EQ(run.ExitStatus, 4) << run.Out << run.Err;
            EXPECT_EQ(IspStarts(third->Dev), 0);
            // The two are the row of the second device, whose job ran, and that of the third,
            // whose job never started.
            EXPECT_NE(run.Err.find("2 rows could not be written"), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find("usb-FTDI_Second,"), std::string::npos) << "the rows themselves";
            // This is a piece of the raw row: result, error_code and error_text stand next to each
            // other in the columns, here "not started", 0 and the reason.
            EXPECT_NE(run.Err.find("not started,0,the station log cannot be written"),
                      std::string::npos)
                << run.Err;
        }
        EXPECT_NE(run.Err.find("warning: station log logs/station.csv"), std::string::npos)
            << "said once: " << run.Err;
        // The second search starts one character after the first hit, so it finds only a repeat.
        // If there were no first hit, npos + 1 would wrap to 0 and this check would pass, which is
        // why the check above is needed as well.
        EXPECT_EQ(run.Err.find("warning: station log", run.Err.find("warning: station log") + 1),
                  std::string::npos)
            << run.Err;
    }
}

// Every device that appeared has a true row: the instrument --max held back, the device with
// another tag (with its answer), the port whose instrument failed twice; and --max met is a
// good shift, with the failing port listed once.
TEST_F(Station, EveryDeviceGetsARowAndMaxMetEndsWithZero) {
    // The same fault is used for both visits of the bad port, so that it fails twice in the same
    // way.
    sim::TSimFault broken;
    broken.Kind = sim::TSimFaultKind::NoAnswer;
    broken.Command = CMD_WRITE_PROGRAM;
    broken.Skip = 3;
    broken.Count = -1;
    sim::TSimFault wrongTag;
    wrongTag.Kind = sim::TSimFaultKind::WrongTag;
    wrongTag.Count = -1;
    // Failed jobs and devices that are not the instrument must not use up the count of 1: two
    // failures and a wrong tag come first, and there must still be a job left for A or B.
    auto child = Start({"--max", "1", "--json", "--log", "station.csv"});
    auto bad = Plug("usb-FTDI_Bad", false, {broken});
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"failed\"")) << child->OutSoFar();
    fs::remove(bad->Link);
    // The station has to notice that the link went before it is put back, or the second visit
    // would not count as a new appearance.
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"gone\"")) << child->OutSoFar();
    bad->Dev.Reset();
    bad->Dev.AddFault(broken);
    // The link returns under the same path, so one port fails twice. That gives two rows in the
    // log but a single entry in failed_ports.
    fs::create_symlink(bad->Pty->Path(), bad->Link);
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"failed\"", 2)) << child->OutSoFar();
    auto other = Plug("usb-Other_device", false, {wrongTag});
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"no_job\"")) << child->OutSoFar();
    // Both plugged at once: one flashes, --max holds the other back.
    auto a = Make("usb-FTDI_A");
    auto b = Make("usb-FTDI_B", true);
    // Both instruments were made beforehand, so the two links appear almost together. Making B
    // only now would give A time to finish and the station time to end before B was seen.
    PlugIn(*a);
    PlugIn(*b);
    const TChildResult run = child->Wait(20s);
    EXPECT_EQ(run.ExitStatus, 0) << "--max met\n" << run.Out << run.Err;
    // This shows that the fault really took effect, so the row checked below comes from a wrong
    // tag and not from some other failure.
    ASSERT_GT(other->Dev.FaultHits().at(0), 0) << "the wrong tag was sent";
    // The summary is the last event of the run, after those of the devices.
    const json summary = Events(run.Out).back();
    EXPECT_EQ(summary["failed_ports"], json::array({bad->Link.string()})) << summary;

    std::map<std::string, std::vector<TRow>> byAdapter;
    for (const TRow &row : CsvRows(Dir.Path() / "station.csv"))
        byAdapter[row.at("adapter")].push_back(row);
    // operator[] gives an empty list for an adapter without rows, so a missing row fails on the
    // size here. The assertion also guards the [0] used in the checks that follow.
    ASSERT_EQ(byAdapter["usb-FTDI_Bad"].size(), 2u);
    for (const TRow &row : byAdapter["usb-FTDI_Bad"])
        EXPECT_EQ(row.at("result"), "failed");
    ASSERT_EQ(byAdapter["usb-Other_device"].size(), 1u);
    EXPECT_EQ(byAdapter["usb-Other_device"][0].at("result"), "not the instrument");
    EXPECT_EQ(byAdapter["usb-Other_device"][0].at("device_answer"), "58595A2032313338")
        << "its own answer, \"XYZ 2138\": what tells what the device is";
    // Either of the two may get the only job. One ISP start on A means that A was flashed and B
    // held back; otherwise the roles are swapped, and the rows are checked accordingly.
    const std::size_t ok = IspStarts(a->Dev) == 1 ? 0 : 1;
    const std::string flashed = ok == 0 ? "usb-FTDI_A" : "usb-FTDI_B";
    const std::string held = ok == 0 ? "usb-FTDI_B" : "usb-FTDI_A";
    ASSERT_EQ(byAdapter[flashed].size(), 1u);
    EXPECT_EQ(byAdapter[flashed][0].at("result"), "ok");
    // The answer is logged as hex: 32 31 33 38 are the ASCII codes of "2138".
    EXPECT_EQ(byAdapter[flashed][0].at("device_answer"), "32313338");
    ASSERT_EQ(byAdapter[held].size(), 1u) << "the instrument --max held back has its row";
    EXPECT_EQ(byAdapter[held][0].at("result"), "not started");
    EXPECT_EQ(byAdapter[held][0].at("error_text"), "the --max count was reached");
    EXPECT_EQ(byAdapter[held][0].at("trace"), "");
}

// The trace column names only a trace the job saved: one whose folder went is named nowhere,
// and an adapter name too long for a file name still gets its trace, under a shorter name.
TEST_F(Station, TheTraceColumnNamesOnlyATraceThatWasSaved) {
    // The name is 11 + 230 + 11 = 252 bytes, which still fits the usual limit of 255 for the link
    // itself. With "debug-", the time and ".log", 26 bytes more, the trace name would come to 278
    // and could not be created.
    const std::string longName = "usb-Vendor_" + std::string(230, 'x') + "-if00-port0";
    auto child = Start({"--json", "--log", "station.csv", "--trace", "traces"});
    auto saved = Plug(longName);
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"")) << child->OutSoFar();
    const std::string soFar = child->OutSoFar();
    // The child is still running, so its output may stop in the middle of a line. Only the text up
    // to the last newline is parsed as JSON; with no newline yet, npos + 1 is 0 and nothing is
    // parsed.
    const auto first = EventsOf(Events(soFar.substr(0, soFar.rfind('\n') + 1)), "done");
    ASSERT_EQ(first.size(), 1u);
    const std::string savedTrace = first[0]["trace"];
    EXPECT_TRUE(fs::is_regular_file(Dir.Path() / savedTrace)) << savedTrace;
    // The folder goes between the two jobs: the first trace is already saved and its event sent,
    // while the second has nowhere to go.
    fs::remove_all(Dir.Path() / "traces");
    auto lost = Plug("usb-FTDI_Lost");
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"", 2)) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(10s);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(lost->Dev.ProgramMemory(), Padded(Image)) << "the job itself went through";
    std::map<std::string, TRow> rows;
    for (const TRow &row : CsvRows(Dir.Path() / "station.csv"))
        rows[row.at("adapter")] = row;
    const TRow &kept = rows.at(longName);
    // The trace file itself is gone by now. The row still names it, since it tells what was saved
    // when the job ended.
    EXPECT_EQ(kept.at("trace"), savedTrace) << "the row names the trace that was saved";
    EXPECT_LT(fs::path(kept.at("trace")).filename().string().size(), 200u);
    EXPECT_EQ(kept.at("trace_error"), "");
    const TRow &gone = rows.at("usb-FTDI_Lost");
    EXPECT_EQ(gone.at("result"), "ok");
    EXPECT_EQ(gone.at("trace"), "") << "no trace was saved";
    // The reason has a column of its own, so a lost trace leaves the result at "ok" and the exit
    // status at 0.
    EXPECT_NE(gone.at("trace_error"), "");
    const auto done = EventsOf(Events(run.Out), "done", "usb-FTDI_Lost");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["trace"], "");
    EXPECT_EQ(done[0]["trace_error"], gone.at("trace_error"));
}

// A closed terminal: the running job ends as it would, a device plugged after gets no job but a
// row, and the station ends with its summary.
TEST_F(Station, AHangUpLetsTheRunningJobsEndThenStops) {
    // The assignment inside the call also replaces the fixture's Image, so the comparison with
    // Padded(Image) below uses the longer one. At ten bits a byte, 9600 baud carries 960 bytes a
    // second, so 8192 bytes alone take about 8.5 s.
    WriteBytes(Dir / "image.bin", Image = MakeProgramImage(8192, 8193));
    auto running = Plug("usb-FTDI_Running", true); // at 9600 baud paced: about 10 s
    auto child = Start({"--baud", "9600", "--log", "station.csv"});
    // The hang-up must hit a job that is under way, so the signal waits until the instrument has
    // received several requests.
    ASSERT_TRUE(running->Dev.WaitForRequests(8, 20s));
    child->Signal(SIGHUP);
    // A signal is handled some time after it is sent. The pause lets the station take it in before
    // the late device appears; without it that device could still be given a job.
    std::this_thread::sleep_for(300ms);
    auto late = Plug("usb-FTDI_Late");
    const TChildResult run = child->Wait(30s);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(running->Dev.ProgramMemory(), Padded(Image)) << "the job went on to its end";
    EXPECT_TRUE(running->Dev.ProgramEnded());
    EXPECT_TRUE(late->Dev.Requests().empty()) << "no new job after the hang-up";
    // The late device has a row in the log but is not counted as a job: the total is 1, not 2.
    EXPECT_NE(run.Out.find("1 of 1 succeeded"), std::string::npos) << run.Out;
    std::map<std::string, TRow> rows;
    for (const TRow &row : CsvRows(Dir.Path() / "station.csv"))
        rows[row.at("adapter")] = row;
    EXPECT_EQ(rows.at("usb-FTDI_Running").at("result"), "ok");
    EXPECT_EQ(rows.at("usb-FTDI_Late").at("result"), "not started");
    EXPECT_EQ(rows.at("usb-FTDI_Late").at("error_text"), "the station was stopping");
}

// Adapter names made to harm: through the plain lines, the live view on a terminal, and the log.
TEST_F(Station, HostileAdapterNamesReachNeitherTheTerminalNorTheLogRaw) {
    // The names carry a colour sequence and one that sets the window title, a newline that could
    // forge a status line, a leading "=" that a spreadsheet takes for a formula, and U+202E, which
    // reverses the text shown after it.
    const std::vector<std::string> names = {"usb-Evil\x1b[31mRED\x1b]0;pwned\x07-if00",
                                            "usb-New\nx: ok-if00", "=1+2-if00",
                                            "usb-right\xe2\x80\xaeleft-if00"};
    for (const bool onTty : {false, true}) {
        fs::remove_all(Ids);
        // The station appends to a log it finds, so the rows of the first round would otherwise be
        // read again in the second.
        fs::remove(Dir.Path() / "station.csv");
        std::vector<std::unique_ptr<TPlug>> plugs;
        for (const std::string &name : names)
            plugs.push_back(Make(name));
        // The count equals the number of devices, so the station ends by itself after the last one
        // and needs no signal.
        auto child = Start({"--max", std::to_string(names.size()), "--log", "station.csv"}, onTty);
        for (auto &plug : plugs)
            PlugIn(*plug);
        const TChildResult run = child->Wait(20s);
        ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
        for (auto &plug : plugs)
            EXPECT_EQ(plug->Dev.ProgramMemory(), Padded(Image)) << Printable(plug->Link.string());
        // The search is for the sequences from the names and not for a bare escape byte, which a
        // live view on a terminal may send for its own drawing.
        for (const char *raw : {"\x1b[31m", "\x1b]0;", "\x07", "\xe2\x80\xae", "\nx: ok"})
            EXPECT_EQ(run.Out.find(raw), std::string::npos)
                << (onTty ? "terminal" : "plain") << ": " << Printable(raw);
        EXPECT_NE(run.Out.find("usb-New\\x0Ax: ok-if00"), std::string::npos) << run.Out;
        // A newline in a name would start a line of its own, "x: ok-if00: ok ...".
        std::istringstream lines(run.Out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(line.rfind("x: ok", 0), 0u) << "a forged line: " << Printable(line);
        std::map<std::string, TRow> rows;
        for (const TRow &row : CsvRows(Dir.Path() / "station.csv"))
            rows[row.at("adapter")] = row;
        // The map has one entry for each adapter name, so two names that became the same in the
        // log would make it smaller than the list.
        EXPECT_EQ(rows.size(), names.size());
        // The name with the newline must come back from the parser as one cell, so its row is not
        // split in two. The apostrophe makes a spreadsheet show the last name as text instead of
        // computing it.
        EXPECT_TRUE(rows.count(names[0]) && rows.count(names[1]) && rows.count("'=1+2-if00"))
            << "the names as they came; the formula led by an apostrophe";
        for (const auto &[adapter, row] : rows)
            EXPECT_EQ(row.at("result"), "ok") << Printable(adapter);
    }
}

// The retry line keeps the record options, and the run on the fixed port it names appends its
// row to the same log under the same header: the failed unit, retried, reaches the record.
TEST_F(Station, TheRetryLineWritesItsRowToTheSameLog) {
    sim::TSimFault broken;
    broken.Kind = sim::TSimFaultKind::NoAnswer;
    broken.Command = CMD_WRITE_PROGRAM;
    broken.Skip = 3;
    broken.Count = -1;
    // The space in the station's name makes quotes necessary in the retry line; without them the
    // shell would pass "2" as an argument of its own.
    auto child = Start({"--log", "station.csv", "--station", "line 2"});
    auto bad = Plug("usb-FTDI_Bad", false, {broken});
    ASSERT_TRUE(WaitOut(*child, "FAILED")) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult station = child->Wait(10s);
    const std::string lead = "retry the failed ports: qx715 ";
    const std::size_t at = station.Out.find(lead);
    ASSERT_NE(at, std::string::npos) << station.Out;
    // The command runs from the end of the lead to the end of its line. With the lead of 30
    // characters at 100 and the newline at 200, it starts at 130 and is 200 - 100 - 30 = 70
    // characters long.
    const std::string retry =
        station.Out.substr(at + lead.size(), station.Out.find('\n', at) - at - lead.size());
    // The watched folder is replaced by the fixed port, while the log and the station's name are
    // carried over.
    EXPECT_EQ(retry,
              "update image.bin --log station.csv --station 'line 2' --port " + bad->Link.string());

    bad->Dev.ClearFaults(); // mended, and powered up again
    bad->Dev.Reset();
    // A real shell reads the line, so its quoting is tested as a user would paste it. It runs in
    // the same folder as the station, because the image and the log are given by relative names.
    const TChildResult run =
        RunChild({"/bin/sh", "-c", std::string(QX715_EXE) + " " + retry}, Dir.Path().string(), 20s);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(bad->Dev.ProgramMemory(), Padded(Image));
    const std::string text = ReadAll(Dir.Path() / "station.csv");
    // CsvRows checks the header only at the start of the file and would take a second one for a
    // row, so a repeat is searched for here.
    EXPECT_EQ(text.find("time,local_time", text.find("time,local_time") + 1), std::string::npos)
        << "one header: " << text;
    const std::vector<TRow> rows = CsvRows(Dir.Path() / "station.csv");
    ASSERT_EQ(rows.size(), 2u) << text;
    EXPECT_EQ(rows[0].at("result"), "failed");
    EXPECT_EQ(rows[1].at("result"), "ok");
    // Columns missing at the end of a record are left out of its map, so equal sizes show that
    // both runs wrote equally many columns.
    EXPECT_EQ(rows[1].size(), rows[0].size());
    for (const char *same : {"station", "port", "job", "file", "size", "sha256"})
        EXPECT_EQ(rows[1].at(same), rows[0].at(same)) << same;
    EXPECT_EQ(rows[1].at("station"), "line 2");
    // The row counts the bytes of the image file, without the padding that the instrument's memory
    // shows.
    EXPECT_EQ(rows[1].at("bytes"), std::to_string(Image.size()));
}

// The entry looks like an adapter but leads to a regular file. It must end as a device without a
// job, with its row, and the station must still end with 0.
TEST_F(Station, ALinkToAFileIsNotASerialPort) {
    WriteBytes(Dir / "notes.txt", {'h', 'i'});
    auto child = Start({"--json", "--log", "station.jsonl"});
    fs::create_directories(Ids);
    fs::create_symlink(Dir / "notes.txt", Ids / "usb-Not_a_port");
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"no_job\"")) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(10s);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    const auto ended = EventsOf(Events(run.Out), "no_job", "usb-Not_a_port");
    ASSERT_EQ(ended.size(), 1u) << run.Out;
    // The event joins result and reason in one text, while the log row below keeps them apart in
    // result and error_text.
    EXPECT_EQ(ended[0]["result"], "cannot open: not a serial port");
    // The code a job on a port that will not open ends with: one code for one cause.
    EXPECT_EQ(ended[0]["error_code"], ERR_OPEN_PORT);
    // The whole file is parsed as one JSON value, which fails if anything follows it, so this also
    // shows that the log holds exactly one row.
    const json row = json::parse(ReadAll(Dir.Path() / "station.jsonl"));
    EXPECT_EQ(row["result"], "cannot open");
    EXPECT_EQ(row["error_text"], "not a serial port");
    EXPECT_EQ(row["error_code"], ERR_OPEN_PORT);
}

TEST_F(Station, AWatchedFolderThatIsNotThereIsWaitedForAndSaidSo) {
    WriteBytes(Dir / "notes.txt", {'h', 'i'});
    auto child = Start({});
    // The greeting comes after the first look at the folder, which was not there then.
    ASSERT_TRUE(WaitOut(*child, "waiting for update instruments")) << child->OutSoFar();
    fs::create_directories(Ids);
    fs::create_symlink(Dir / "notes.txt", Ids / "usb-Not_a_port");
    // The line for the link shows that the running station picked up the new folder without a
    // restart. A link to a plain file is enough, as no job is needed here.
    ASSERT_TRUE(WaitOut(*child, "usb-Not_a_port: cannot open")) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(10s);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    const std::size_t waiting = run.Err.find("qx715: waiting for " + Ids.string() + " to appear");
    const std::size_t found = run.Err.find("qx715: " + Ids.string() + " has appeared");
    ASSERT_NE(waiting, std::string::npos) << run.Err;
    ASSERT_NE(found, std::string::npos) << run.Err;
    // The order matters: the notice of waiting must come before the one that the folder has
    // appeared.
    EXPECT_LT(waiting, found);
}

TEST_F(Station, RefusesWhatCanNeverWorkBeforeWatching) {
    WriteBytes(Dir / "plain.file", {1, 2, 3});
    WriteBytes(Dir / "empty.bin", {});
    // An empty file is refused for a watched folder and for a fixed port alike. /proc is a folder
    // that exists but in which no file can be created, so finding the folder is not enough to
    // accept it for traces.
    const struct {
        std::vector<std::string> Args;
        const char *Says;
    } cases[] = {
        {{"update", "image.bin", "--watch", "plain.file"}, "--watch plain.file: not a folder"},
        {{"update", "image.bin", "--watch", Ids.string(), "--trace", "/proc"},
         "--trace /proc: the jobs' traces cannot be written there"},
        {{"download", "empty.bin", "--watch", Ids.string()}, "empty.bin: the file is empty"},
        {{"download", "empty.bin", "--port", "/dev/null"}, "empty.bin: the file is empty"},
        {{"update", "image.bin", "--watch", Ids.string(), "--image-sha256", std::string(64, '0')},
         "image.bin: not the approved file"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {QX715_EXE};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        // The time limit ends a run that wrongly starts to watch, since such a station would
        // otherwise wait for devices without end.
        const TChildResult run = RunChild(args, Dir.Path().string(), 10s);
        EXPECT_EQ(run.ExitStatus, 2) << c.Says << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
}

} // namespace
} // namespace qx715::test
