// Argument handling and exit statuses of the command line, without any instrument.
#include "CliTestUtil.h"
#include "TempDir.h"
#include "cli/commands/ImageTools.h"
#include "link/protocol/CommTypes.h"
#include "station/rules/ExitStatus.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qx715::test {
namespace {

// Checks which exit status, message and trace files the command line gives when no instrument is
// there. The tests after this one share a fixture with a fresh folder, two input files and a port
// path that must not exist, and run the commands through RunInProcess. Two statuses carry most of
// the meaning: 2 is a refusal of the arguments or files, while 15 shows that those were accepted
// and the run got as far as opening the port. Tables of cases use EXPECT, so one failing row does
// not hide the rows after it.
TEST(ExitStatus, FollowsTheErrorCode) {
    // The result and the code decide together: an error without a code gives 10, and
    // ERR_COMMUNICATION gives 12 under both the error and the unknown result. A parent process on
    // POSIX sees only the low eight bits of a status, so an out-of-range code has to end at a
    // fixed value, here 255.
    struct TCase {
        std::int32_t Result, Code;
        int Exit;
    } cases[] = {
        {JOB_RESULT_OK, ERR_NONE, 0},          {JOB_RESULT_ERROR, ERR_NONE, 10},
        {JOB_RESULT_ERROR, ERR_CANCELLED, 11}, {JOB_RESULT_ERROR, ERR_COMMUNICATION, 12},
        {JOB_RESULT_ERROR, ERR_START_ISP, 13}, {JOB_RESULT_ERROR, ERR_TEST_DEVICE, 14},
        {JOB_RESULT_ERROR, ERR_OPEN_PORT, 15}, {JOB_RESULT_UNKNOWN, ERR_COMMUNICATION, 12},
        {JOB_RESULT_ERROR, -100000, 255}, // never wraps into the success range
    };
    for (const TCase &c : cases)
        EXPECT_EQ(JobExitStatus(c.Result, c.Code), c.Exit) << c.Result << "," << c.Code;
}

// Gives each test its own folder with a program image and a data file. Dir must stay the first
// member: members are initialized in the order of declaration, and the paths below are built from
// it.
class CliArgs : public ::testing::Test {
protected:
    TTempDir Dir;
    std::string Image = Dir / "image.bin";
    std::string Data = Dir / "data.bin";
    // Must not exist on the machine that runs the tests. Rows that expect 15 rely on this path
    // failing to open, which happens only after the arguments have been accepted.
    std::string NoPort = "/dev/qx715-no-such-port";

    void SetUp() override {
        WriteBytes(Image, MakeProgramImage(1024, 7));
        // The 600 bytes matter to the --base rows: 0xFFFFFDA8 + 600 is exactly 0x100000000, so
        // that download just fits and goes on to fail at the port with 15. From 4294967295 the
        // same file runs past the end and is refused with 2.
        WriteBytes(Data, std::vector<std::uint8_t>(600, 0x5A));
    }
};

TEST_F(CliArgs, ExitStatusAndMessagePerCase) {
    std::vector<std::uint8_t> badLength = MakeProgramImage(1024, 7);
    // XOR changes the byte whatever it held, and the file keeps its size, so the refusal has to
    // come from what the image contains. The row for this file expects the message that the
    // program file's length is wrong.
    badLength[4] ^= 1;
    WriteBytes(Dir / "bad-length.bin", badLength);

    // All rows run in one folder, one after another, so no row may create a file that another
    // expects to be missing, such as missing.bin or missing.csv. Several rows come in pairs around
    // a limit: 4683 baud is refused and 4800 reaches the port, and a --command of $10000 is
    // refused while 48 is accepted.
    struct TCase {
        std::vector<std::string> Args;
        int Exit;
        // A part of the expected standard error, matched anywhere in it. The row for "frobnicate"
        // spells out the whole list of commands up to its newline, so adding, removing or
        // reordering a command means changing that row too.
        std::string ErrHas;
    } cases[] = {
        {{}, 2, "subcommand"},
        {{"flash"}, 2, ""},
        {{"update", Image}, 2, "--port PORT or --udp HOST:PORT"},
        {{"update", Dir / "missing.bin", "--port", NoPort}, 2, "no such file"},
        {{"update", Dir.Path().string(), "--port", NoPort}, 2, "is a folder"},
        {{"update", Dir / "bad-length.bin", "--port", NoPort}, 2, "程序文件长度错误"},
        {{"update", Image, "--port", NoPort, "--baud", "fast"}, 2, "--baud"},
        {{"update", Image, "--port", NoPort, "--baud", "0"}, 2, "--baud"},
        {{"update", Image, "--udp", "localhost"}, 2, "HOST:PORT"},
        {{"update", Image, "--udp", "localhost:70000"},
         2,
         "the port 70000 is not a number from 1 to 65535"},
        {{"update", Image, "--udp", "::1:5000"}, 2, "brackets: [::1]:5000"},
        {{"update", Image, "--udp", ":53070"}, 2, "the host is missing"},
        {{"update", Image, "--udp", "localhost:"}, 2, "the port is missing"},
        {{"update", Image, "--port", NoPort, "--port", NoPort}, 2, "given twice"},
        // Two spellings of one address; numeric, so no hosts file is needed to resolve them.
        {{"update", Image, "--udp", "127.0.0.1:5000", "--udp", "127.1:5000"},
         2,
         "127.0.0.1:5000 and 127.1:5000 are the same instrument"},
        {{"update", Image, "--port", "/dev/null", "--port", "/dev/../dev/null"},
         2,
         "the same instrument"},
        {{"frobnicate"},
         2,
         "unknown command 'frobnicate'; the commands are update, download, check, sample-image, "
         "ports, trace, report\n"},
        {{"check", "--foo"}, 2, "unknown option --foo"},
        {{"update", Image, "--port", NoPort, "--baud", "abc"},
         2,
         "--baud abc: expected a rate in baud"},
        {{"update", Image, "--port", NoPort, "--baud", "-5"},
         2,
         "--baud -5: expected a rate in baud"},
        {{"update", Image, "--port", NoPort, "--baud", "4683"},
         2,
         "the lowest standard rate that works is 4800"},
        {{"update", Image, "--port", NoPort, "--baud", "1200"}, 2, "too slow for the link"},
#ifndef _WIN32
        // The serial layer has no such speed: refused before any port is opened.
        {{"update", Image, "--port", NoPort, "--baud", "12345"},
         2,
         "--baud 12345: no serial port here can be set to 12345 baud; rates that work: 4800, "
         "9600, 19200, 38400, 57600, 115200, "},
#endif
        {{"update", Image, "--port", NoPort, "--baud", "4800"}, 15, "port open failed"},
        {{"update", Image, "--port", NoPort, "--json", "--quiet"},
         2,
         "--json and --quiet cannot be combined"},
        {{"sample-image", Dir / "s.bin", "--size", "-1"},
         2,
         "--size -1: expected a number of bytes"},
        {{"update", Image, "--port", NoPort, "--trace", "/dev/null"},
         2,
         "--trace /dev/null: not a regular file or a folder"},
        {{"update", Image, "--port", NoPort, "--port", "/dev/qx715-b", "--trace", "/dev/full"},
         2,
         "not a regular file or a folder"},
        {{"download", Data, "--port", NoPort, "--base", "-1"},
         2,
         "--base -1: expected an address 0 to $FFFFFFFF"},
        {{"download", Data, "--port", NoPort, "--base", "-0x10"}, 2, "--base -0x10"},
        {{"download", Data, "--port", NoPort, "--base", "0x100000000"}, 2, "--base 0x100000000"},
        {{"download", Data, "--port", NoPort, "--base", "4294967295"},
         2,
         "past the end of the 4 GiB address space"},
        {{"download", Data, "--port", NoPort, "--base", "0xFFFFFDA8"},
         15,
         "port open failed"}, // ends at 4 GiB
        {{"update", Image, "--port", NoPort, "--trace", Dir / "no/such/folder.log"},
         2,
         "does not exist"},
        {{"update", Image, "--port", NoPort}, 15, "port open failed, code -5"},
        {{"update", Image, "--port", NoPort, "--trace", Dir / "t.log", "--json"},
         15,
         "port open failed"},
        {{"download", Dir / "missing.bin", "--port", NoPort}, 2, "no such file"},
        {{"download", Data, "--port", NoPort, "--command", "$"}, 2, "--command"},
        {{"download", Data, "--port", NoPort, "--command", "$10000"}, 2, "--command"},
        {{"download", Data, "--port", NoPort, "--base", "12x"}, 2, "--base"},
        {{"download", Data, "--port", NoPort, "--command", "48", "--base", "$1000"},
         15,
         "Cannot open"},
        {{"sample-image", Dir / "s.bin", "--size", "255"}, 2, "--size"},
        {{"check"}, 2, "IMAGE"},
        // The database's spool is the CSV log; the password is masked in the refusal.
        {{"update", Image, "--watch", Dir.Path().string(), "--db", "Server=db;PWD=hunter2"},
         2,
         "--db Server=db;PWD=***: the rows go to the database from the station's CSV log"},
        {{"update", Image, "--watch", Dir.Path().string(), "--log", Dir / "s.jsonl", "--db",
          "LineDsn"},
         2,
         "give --log FILE.csv as well"},
        {{"update", Image, "--port", NoPort, "--db", "LineDsn"}, 2, "give --log FILE.csv as well"},
        {{"report"}, 2, "name station logs, or the database with --db"},
        {{"report", Dir / "missing.csv"}, 2, "missing.csv: not a file"},
        {{"report", Image}, 2, "name a station log"},
        {{"report", "--db", "LineDsn", "--shift", "8:00"},
         2,
         "--shift 8:00: shift starts as HH:MM"},
    };
    for (const TCase &c : cases) {
        // Joins the arguments so that a failure message names the row it came from; the table has
        // no other labels.
        std::string shown;
        for (const std::string &a : c.Args)
            shown += a + " ";
        const TCliRun run = RunInProcess(c.Args);
        EXPECT_EQ(run.Exit, c.Exit) << shown << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.ErrHas), std::string::npos) << shown << "\nstderr: " << run.Err;
    }
}

TEST_F(CliArgs, HelpAndVersionSucceed) {
    const TCliRun version = RunInProcess({"--version"});
    EXPECT_EQ(version.Exit, 0);
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the program's name.
    EXPECT_EQ(version.Out.rfind("qx715 ", 0), 0u) << version.Out;

    for (const char *command : {"update", "download", "check", "sample-image"}) {
        const TCliRun help = RunInProcess({command, "--help"});
        EXPECT_EQ(help.Exit, 0) << command;
        EXPECT_NE(help.Out.find("Examples:"), std::string::npos) << command << help.Out;
        EXPECT_NE(help.Out.find(std::string("qx715 ") + command), std::string::npos) << command;
    }
    const TCliRun top = RunInProcess({"--help"});
    EXPECT_NE(top.Out.find("Exit status"), std::string::npos) << top.Out;
}

// Several ports: every port fails on its own, the exit status is the first port's, and each
// port has its own trace named after its device.
TEST_F(CliArgs, SeveralPortsEachGetTheirOwnTrace) {
    // The trace option names a file, x.log, but with two ports only its folder is used. Each trace
    // is called after the last part of its port's path, so /dev/qx715-none-a gives
    // debug-qx715-none-a.log.
    const TCliRun run = RunInProcess({"update", Image, "--port", "/dev/qx715-none-a", "--port",
                                      "/dev/qx715-none-b", "--trace", Dir / "x.log"});
    EXPECT_EQ(run.Exit, 15);
    EXPECT_TRUE(std::filesystem::exists(Dir / "debug-qx715-none-a.log"));
    EXPECT_TRUE(std::filesystem::exists(Dir / "debug-qx715-none-b.log"));
    EXPECT_FALSE(std::filesystem::exists(Dir / "x.log"));
    // The summary is looked for on standard output, not standard error, and lists the failed ports
    // by their full paths in the order given.
    EXPECT_NE(run.Out.find("0 of 2 succeeded; failed: /dev/qx715-none-a /dev/qx715-none-b"),
              std::string::npos)
        << run.Out;
}

// Both paths end in "port", so both traces would be called debug-port.log and one would replace
// the other. The second gets the suffix -2 instead.
TEST_F(CliArgs, PortsOfTheSameShortNameKeepApartTraces) {
    const TCliRun run = RunInProcess({"update", Image, "--port", "/tmp/qx715-none-a/port", "--port",
                                      "/tmp/qx715-none-b/port", "--trace", Dir.Path().string()});
    EXPECT_EQ(run.Exit, 15);
    EXPECT_TRUE(std::filesystem::exists(Dir / "debug-port.log"));
    EXPECT_TRUE(std::filesystem::exists(Dir / "debug-port-2.log"));
}

// A trace target is checked before the port opens: nothing blocks on a FIFO at the job's end,
// nothing lands in /dev, and a folder means the same for one port and for several.
TEST_F(CliArgs, TraceTargetsAreCheckedBeforeTheJob) {
    // Opening a FIFO for writing normally waits until somebody reads from it, and nobody does
    // here. ASSERT stops the test if the FIFO cannot be made, since the first row would then check
    // something else.
    ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(Dir / "read-only");
    // Leaves reading and entering but no writing, for the run after the table. The folder stays
    // empty, so it can still be removed: that takes write permission on its parent, not on itself.
    std::filesystem::permissions(Dir / "read-only", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
    const bool root = geteuid() == 0; // root writes anywhere
    // A trailing slash marks the target as a folder. Neither logs/ nor many/ exists beforehand,
    // yet their traces are expected inside, so the run has to create them. For data.bin/x.log the
    // parent is a regular file, which can hold nothing, and the run is refused.
    struct TCase {
        std::string Trace;
        std::vector<std::string> Ports;
        int Exit;
        std::string ErrHas;
        // Traces that must exist afterwards. The rows that list them end with 15, so a trace is
        // written even when the port never opened.
        std::vector<std::string> Files;
    } cases[] = {
        {Dir / "fifo", {NoPort}, 2, "not a regular file or a folder", {}},
        {Dir / "logs/", {NoPort}, 15, "", {Dir / "logs/debug-qx715-no-such-port.log"}},
        {Dir / "many/",
         {"/dev/qx715-none-a", "/dev/qx715-none-b"},
         15,
         "",
         {Dir / "many/debug-qx715-none-a.log", Dir / "many/debug-qx715-none-b.log"}},
        {Dir.Path().string(), {NoPort}, 15, "", {Dir / "debug-qx715-no-such-port.log"}},
        {Dir / "data.bin/x.log", {NoPort}, 2, "is not a folder", {}},
    };
    for (const TCase &c : cases) {
        std::vector<std::string> args{"update", Image, "--trace", c.Trace};
        // Each port becomes its own --port option, so one table covers runs with one port and with
        // several.
        for (const std::string &p : c.Ports)
            args.insert(args.end(), {"--port", p});
        const TCliRun run = RunInProcess(args);
        EXPECT_EQ(run.Exit, c.Exit) << c.Trace << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.ErrHas), std::string::npos) << c.Trace << "\n" << run.Err;
        for (const std::string &f : c.Files)
            EXPECT_TRUE(std::filesystem::exists(f)) << f;
    }
    // Permission bits do not hold root back, so under root the folder would be writable and the
    // refusal expected here would not come.
    if (!root) {
        const TCliRun run =
            RunInProcess({"update", Image, "--port", NoPort, "--trace", Dir / "read-only/t.log"});
        EXPECT_EQ(run.Exit, 2);
        EXPECT_NE(run.Err.find("cannot write in the folder"), std::string::npos) << run.Err;
    }
    // The trace's name comes from the port's, but its folder must not: none of the runs above may
    // have put the file beside the device path.
    EXPECT_FALSE(std::filesystem::exists("/dev/debug-qx715-no-such-port.log"));
}

// With a single port and a file name as the target, the trace gets exactly that name, without the
// debug- prefix used inside folders.
TEST_F(CliArgs, TraceGoesWhereAsked) {
    const std::string trace = Dir / "my-trace.txt";
    const TCliRun run = RunInProcess({"update", Image, "--port", NoPort, "--trace", trace});
    EXPECT_EQ(run.Exit, 15);
    EXPECT_TRUE(std::filesystem::exists(trace));
    // Nothing of the staging is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(Dir.Path()))
        ++entries;
    // Counts everything in the folder, so a temporary file left beside the trace would make it 4.
    // A further file written by SetUp changes this number as well.
    EXPECT_EQ(entries, 3); // image.bin, data.bin, my-trace.txt
}

} // namespace
} // namespace qx715::test
