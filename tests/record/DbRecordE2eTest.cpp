// The station's rows in a real PostgreSQL through the real ODBC driver: rows arriving with
// their Chinese text, the server stopped mid-shift and started again, a station killed between
// its row and the insert, two stations into one table, a login that hangs, and the password
// never shown.
#include "PgServer.h"
#include "StationFixture.h"
#include "station/record/CsvRecords.h"
#include "station/record/OdbcLink.h"
#include "station/record/RecordTable.h"
#include "station/record/SendOutcome.h"

#include <csignal>
#include <map>
#include <set>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx715::test {
namespace {

class DbRecord : public Station {
protected:
    using TCsvRecordLike = std::map<std::string, std::string>;
    TPgServer Server;

    void SetUp() override {
        Station::SetUp();
        ASSERT_EQ(Server.Problem(), "");
    }
    // The table's row ids, sorted, or the query's error.
    std::string TableIds() const {
        return Server.Query("SELECT row_id FROM qx715_record ORDER BY row_id");
    }
    // The CSV log's ids, sorted as the table sorts them.
    static std::string LogIds(const fs::path &log) {
        std::set<std::string> ids;
        const std::string text = ReadAll(log);
        for (const TCsvRecordLike &row : Rows(text))
            ids.insert(row.at("id"));
        std::string joined;
        for (const std::string &id : ids)
            joined += (joined.empty() ? "" : "\n") + id;
        return joined;
    }
    static std::vector<TCsvRecordLike> Rows(const std::string &text);
    // Waits until the table holds rows rows.
    bool WaitRows(int rows, std::chrono::milliseconds wait = 20s) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (Server.Query("SELECT count(*) FROM qx715_record") == std::to_string(rows))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    std::vector<std::string> DbArgs(const std::string &log, const std::string &station) const {
        return {"--log", log, "--station", station, "--db", Server.Connection()};
    }
};

std::vector<DbRecord::TCsvRecordLike> DbRecord::Rows(const std::string &text) {
    std::vector<TCsvRecordLike> rows;
    const std::vector<TCsvRecord> records = CsvRecords(text, Utf8BomLength(text));
    for (std::size_t i = 1; i < records.size(); ++i) {
        TCsvRecordLike row;
        for (std::size_t c = 0; c < records[0].Fields.size() && c < records[i].Fields.size(); ++c)
            row[records[0].Fields[c]] = records[i].Fields[c];
        rows.push_back(row);
    }
    return rows;
}

void ExpectNoPassword(const TChildResult &run) {
    EXPECT_EQ(run.Out.find(TPgServer::PASSWORD), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err.find(TPgServer::PASSWORD), std::string::npos) << run.Err;
}

TEST_F(DbRecord, RowsArriveWithTheirChineseTextAndTimes) {
    fs::copy_file(Dir.Path() / "image.bin", Dir.Path() / "固件 v2.bin");
    auto a = Plug("usb-线_A-port0");
    auto b = Plug("usb-线_B-port0");
    std::vector<std::string> args = {QX715_EXE, "update",     "固件 v2.bin",
                                     "--watch", Ids.string(), "--json"};
    for (const std::string &arg : DbArgs("shift.csv", "二号线"))
        args.push_back(arg);
    TChild child(args, Dir.Path().string());
    ASSERT_TRUE(WaitOut(child, "\"event\":\"done\"", 2)) << child.OutSoFar();
    ASSERT_TRUE(WaitRows(2)) << TableIds();
    child.Signal(SIGINT);
    const TChildResult run = child.Wait(15s);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    ExpectNoPassword(run);
    EXPECT_EQ(TableIds(), LogIds(Dir.Path() / "shift.csv"));
    EXPECT_EQ(Server.Query("SELECT DISTINCT station || '|' || file_name || '|' || result FROM "
                           "qx715_record"),
              "二号线|固件 v2.bin|ok");
    EXPECT_EQ(Server.Query("SELECT adapter FROM qx715_record ORDER BY adapter"),
              "usb-线_A-port0\nusb-线_B-port0");
    // The UTC column is the ISO text's moment; the local column its clock reading.
    EXPECT_EQ(Server.Query("SELECT count(*) FROM qx715_record WHERE time_utc = "
                           "(time_iso::timestamptz AT TIME ZONE 'UTC') AND time_local = "
                           "substr(time_iso, 1, 19)::timestamp"),
              "2");
    EXPECT_EQ(Server.Query("SELECT count(*) FROM qx715_record WHERE file_size > 0 AND "
                           "bytes_acked = file_size AND error_code = 0 AND retries = 0"),
              "2");
}

// The report sums the table as it sums the logs: the same rows, the same figures.
TEST_F(DbRecord, TheReportReadsTheTableAsItReadsTheLogs) {
    auto a = Plug("usb-A-port0");
    auto b = Plug("usb-B-port0", false, {sim::TSimFault{sim::TSimFaultKind::NoAnswer, -1, 3, -1}});
    auto child = Start(DbArgs("shift.csv", "L1"));
    ASSERT_TRUE(WaitOut(*child, ": ok,", 1)) << child->OutSoFar();
    ASSERT_TRUE(WaitRows(2)) << TableIds();
    child->Signal(SIGINT);
    child->Wait(15s);
    const TChildResult fromLog =
        RunChild({QX715_EXE, "report", "shift.csv", "--json"}, Dir.Path().string());
    const TChildResult fromTable =
        RunChild({QX715_EXE, "report", "--db", Server.Connection(), "--json"}, Dir.Path().string());
    ASSERT_EQ(fromLog.ExitStatus, 0) << fromLog.Err;
    ASSERT_EQ(fromTable.ExitStatus, 0) << fromTable.Err;
    EXPECT_EQ(json::parse(fromTable.Out), json::parse(fromLog.Out));
    const json report = json::parse(fromLog.Out);
    EXPECT_EQ(report["rows"], 2);
    EXPECT_EQ(report["causes"].size(), 1u) << report.dump();
}

// The server goes away twice: it comes back during the shift (the rows drain, none doubled),
// and it is away at the end (the status says so, and the next start sends them).
TEST_F(DbRecord, TheServerAwayMidShiftGetsEveryRowOnceAfterwards) {
    auto child = Start(DbArgs("shift.csv", "L1"));
    auto a = Plug("usb-A-port0");
    ASSERT_TRUE(WaitOut(*child, ": ok,", 1)) << child->OutSoFar();
    ASSERT_TRUE(WaitRows(1)) << TableIds();
    ASSERT_EQ(Server.Stop(), "");
    auto b = Plug("usb-B-port0");
    ASSERT_TRUE(WaitOut(*child, ": ok,", 2)) << child->OutSoFar();
    ASSERT_EQ(Server.Start(), "");
    ASSERT_TRUE(WaitRows(2, 40s)) << TableIds();
    ASSERT_EQ(Server.Stop(), "");
    auto c = Plug("usb-C-port0");
    ASSERT_TRUE(WaitOut(*child, ": ok,", 3)) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult first = child->Wait(20s);
    EXPECT_EQ(first.ExitStatus, 5) << first.Err;
    EXPECT_NE(first.Out.find("db: 1 row not sent"), std::string::npos) << first.Out;
    EXPECT_NE(first.Err.find("warning: database"), std::string::npos) << first.Err;
    EXPECT_NE(first.Err.find("PWD=***"), std::string::npos) << first.Err;
    ExpectNoPassword(first);
    EXPECT_EQ(Rows(ReadAll(Dir.Path() / "shift.csv")).size(), 3u);

    ASSERT_EQ(Server.Start(), "");
    for (TPlug *plug : {a.get(), b.get(), c.get()})
        Pull(*plug); // the next start flashes nothing: it only sends what the log kept
    auto again = Start(DbArgs("shift.csv", "L1"));
    ASSERT_TRUE(WaitRows(3)) << TableIds();
    again->Signal(SIGINT);
    const TChildResult second = again->Wait(15s);
    EXPECT_EQ(second.ExitStatus, 0) << second.Err;
    EXPECT_EQ(TableIds(), LogIds(Dir.Path() / "shift.csv"));
}

TEST_F(DbRecord, AStationKilledBetweenItsRowAndTheInsertSendsTheRowOnce) {
    // Killed after the row went into the log and before the database had it.
    ASSERT_EQ(Server.Stop(), "");
    auto child = Start(DbArgs("shift.csv", "L1"));
    auto a = Plug("usb-A-port0");
    ASSERT_TRUE(WaitOut(*child, ": ok,", 1)) << child->OutSoFar();
    child->Signal(SIGKILL);
    child->Wait(5s);
    Pull(*a); // the restarted stations flash nothing
    ASSERT_EQ(Rows(ReadAll(Dir.Path() / "shift.csv")).size(), 1u);
    ASSERT_EQ(Server.Start(), "");
    // Killed after the insert and before its mark was saved: the mark is put back.
    const fs::path mark = Dir.Path() / "shift.csv.sent";
    for (int run = 0; run < 2; ++run) {
        if (run == 1)
            fs::remove(mark);
        auto again = Start(DbArgs("shift.csv", "L1"));
        ASSERT_TRUE(WaitRows(1)) << TableIds();
        // The mark moves once the row is confirmed.
        for (int i = 0; i < 200 && !fs::exists(mark); ++i)
            std::this_thread::sleep_for(20ms);
        again->Signal(SIGINT);
        const TChildResult result = again->Wait(15s);
        EXPECT_EQ(result.ExitStatus, 0) << "run " << run << "\n" << result.Err;
        EXPECT_EQ(result.Err.find("warning"), std::string::npos) << result.Err;
    }
    EXPECT_EQ(TableIds(), LogIds(Dir.Path() / "shift.csv"));
    EXPECT_EQ(Server.Query("SELECT count(*) FROM qx715_record"), "1");
}

TEST_F(DbRecord, TwoStationsShareOneTable) {
    const fs::path otherIds = Dir.Path() / "by-id-2";
    fs::create_directories(otherIds);
    auto first = Start(DbArgs("one.csv", "L1"));
    std::vector<std::string> args = {QX715_EXE, "update", "image.bin", "--watch",
                                     otherIds.string()};
    for (const std::string &arg : DbArgs("two.csv", "L2"))
        args.push_back(arg);
    TChild second(args, Dir.Path().string());
    auto a = Plug("usb-A-port0");
    auto b = Make("usb-B-port0");
    fs::create_symlink(b->Pty->Path(), otherIds / "usb-B-port0");
    ASSERT_TRUE(WaitOut(*first, ": ok,")) << first->OutSoFar();
    ASSERT_TRUE(WaitOut(second, ": ok,")) << second.OutSoFar();
    ASSERT_TRUE(WaitRows(2)) << TableIds();
    first->Signal(SIGINT);
    second.Signal(SIGINT);
    EXPECT_EQ(first->Wait(15s).ExitStatus, 0);
    EXPECT_EQ(second.Wait(15s).ExitStatus, 0);
    EXPECT_EQ(Server.Query("SELECT station || '|' || adapter FROM qx715_record ORDER BY station"),
              "L1|usb-A-port0\nL2|usb-B-port0");
}

// A server that takes the connection and never says a word: the login time-out ends the try,
// the job runs meanwhile, and the station ends with the row in the log and status 5.
TEST_F(DbRecord, ALoginThatHangsIsCutAndTheLineGoesOn) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const std::string silent = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                               std::to_string(ntohs(address.sin_port)) +
                               ";Database=postgres;UID=qx715;PWD=" + TPgServer::PASSWORD;
    auto child = Start({"--log", "shift.csv", "--db", silent});
    auto a = Plug("usb-A-port0");
    ASSERT_TRUE(WaitOut(*child, ": ok,", 1, 10s)) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(30s);
    ::close(listener);
    EXPECT_EQ(run.ExitStatus, 5) << run.Err;
    EXPECT_LT(run.Took, 25s);
    EXPECT_NE(run.Err.find("warning: database"), std::string::npos) << run.Err;
    ExpectNoPassword(run);
}

// A server that takes the rows' statement and never answers (frozen): the line goes on, and the
// station's end waits for it a bounded time only.
TEST_F(DbRecord, AServerThatHangsDoesNotHoldTheStationsEnd) {
    auto child = Start(DbArgs("shift.csv", "L1"));
    auto a = Plug("usb-A-port0");
    ASSERT_TRUE(WaitOut(*child, ": ok,", 1)) << child->OutSoFar();
    ASSERT_TRUE(WaitRows(1)) << TableIds();
    Server.Freeze(true);
    auto b = Plug("usb-B-port0");
    ASSERT_TRUE(WaitOut(*child, ": ok,", 2)) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(30s);
    Server.Freeze(false);
    EXPECT_EQ(run.ExitStatus, 5) << run.Err;
    EXPECT_LT(run.Took, 25s);
    EXPECT_NE(run.Err.find("no answer within 10 s at the end"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("1 row of the log never sent"), std::string::npos) << run.Err;
    EXPECT_EQ(Rows(ReadAll(Dir.Path() / "shift.csv")).size(), 2u);
}

// The link itself: a batch is one transaction, and a row the table has makes the whole batch a
// refusal of class 23, which is how the sender knows to go a row at a time.
TEST_F(DbRecord, ABatchIsOneTransactionAndTheKeyRefusesARowAgain) {
    std::vector<std::string> cells(RECORD_COLUMN_COUNT);
    const auto row = [&](const std::string &id) {
        cells.back() = id;
        return TableValues(cells);
    };
    TOdbcLink link;
    ASSERT_EQ(link.Connect(Server.Connection()).value_or(TDbError{}).Message, "");
    EXPECT_EQ(link.DbmsName(), "PostgreSQL");
    ASSERT_EQ(SendOutcomeOf(link.Insert({row("a"), row("b")})), ESendOutcome::soCommitted);
    const std::optional<TDbError> again = link.Insert({row("c"), row("a")});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->State, "23505");
    EXPECT_EQ(SendOutcomeOf(again), ESendOutcome::soRefusedByKey);
    EXPECT_EQ(Server.Query("SELECT string_agg(row_id, ',' ORDER BY row_id) FROM qx715_record"),
              "a,b")
        << "nothing of the refused batch stayed";
    ASSERT_EQ(Server.Stop(), "");
    const std::optional<TDbError> lost = link.Insert({row("d")});
    ASSERT_TRUE(lost);
    EXPECT_EQ(SendOutcomeOf(lost), ESendOutcome::soConnectionLost)
        << lost->State << " " << lost->Message;
}

} // namespace
} // namespace qx715::test
