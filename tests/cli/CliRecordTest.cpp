// What a run on fixed ports tells and keeps: two runs in one folder keep one whole trace, a
// pulled adapter is "the port went away", huge and wrong files are refused from their start,
// the image's reason in English, seconds to the millisecond, a signal after the jobs.
#include "ChildProcess.h"
#include "CliTestUtil.h"
#include "TempDir.h"
#include "cli/run/CancelWatch.h"
#include "link/protocol/ProgramImage.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace qx715::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CliRecord : public ::testing::Test {
protected:
    TTempDir Dir;
    std::vector<std::string> Qx(std::vector<std::string> args) {
        args.insert(args.begin(), QX715_EXE);
        return args;
    }
    TChildResult Run(const std::vector<std::string> &args) {
        return RunChild(Qx(args), Dir.Path().string(), 30s);
    }
};

// Two runs of the command in one folder, each with its own instrument, both writing debug.log:
// each has its own part file, the trace left is one whole job's, and the run that saved last
// says it replaced the other's.
TEST_F(CliRecord, TwoRunsInOneFolderLeaveOneWholeTrace) {
    WriteBytes(Dir / "long.bin", MakeProgramImage(65536, 7)); // about 6 s paced
    WriteBytes(Dir / "short.bin", MakeProgramImage(4096, 8));
    sim::TSimDevice a, b;
    a.SetOptions({false, true});
    b.SetOptions({false, true});
    sim::TPtySim ptyA(a), ptyB(b);
    TChild first(Qx({"update", "long.bin", "--port", ptyA.Path(), "--baud", "115200"}),
                 Dir.Path().string());
    ASSERT_TRUE(a.WaitForRequests(10, 20s));
    // The second run starts and ends while the first one runs.
    const TChildResult two =
        Run({"update", "short.bin", "--port", ptyB.Path(), "--baud", "115200"});
    const TChildResult one = first.Wait(30s);
    ASSERT_EQ(one.ExitStatus, 0) << one.Err;
    ASSERT_EQ(two.ExitStatus, 0) << two.Err;
    ASSERT_TRUE(a.ProgramEnded()) << "the first run was still at work";
    const std::string trace = ReadText(Dir / "debug.log");
    const auto count = [&](const std::string &text) {
        std::size_t n = 0;
        for (std::size_t at = trace.find(text); at != std::string::npos;
             at = trace.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("OPEN "), 1u) << "one job's trace, not a mix";
    EXPECT_EQ(count("CLOSE "), 1u) << "and a whole one";
    EXPECT_NE(trace.find("OPEN " + ptyA.Path()), std::string::npos) << "the run that saved last";
    const std::string said = "another run saved the trace debug.log while this job ran";
    EXPECT_NE(one.Err.find(said), std::string::npos) << one.Err;
    EXPECT_EQ(two.Err.find(said), std::string::npos) << two.Err;
    for (const auto &entry : fs::directory_iterator(Dir.Path()))
        EXPECT_NE(entry.path().extension(), ".part") << "no part file left: " << entry.path();
}

// A pulled adapter on a fixed port reads as the station has it: the port went away, code -2,
// and no advice to power-cycle an instrument that is not the trouble. The engine's attempts on
// the gone port are not announced as retries.
TEST_F(CliRecord, APulledAdapterIsThePortWentAway) {
    WriteBytes(Dir / "image.bin", MakeProgramImage(65536, 9)); // about 6 s paced
    sim::TSimDevice dev;
    dev.SetOptions({false, true});
    sim::TPtySim pty(dev);
    const fs::path link = Dir / "usb-FTDI_Pulled";
    fs::create_symlink(pty.Path(), link);
    TChild child(Qx({"update", "image.bin", "--port", link.string(), "--baud", "115200", "--json"}),
                 Dir.Path().string());
    // Well past the rate change, after which a job that fails would advise a power cycle.
    ASSERT_TRUE(dev.WaitForRequests(40, 20s));
    fs::remove(link);
    pty.Unplug();
    const TChildResult run = child.Wait(20s);
    EXPECT_EQ(run.ExitStatus, 12) << run.Err;
    EXPECT_NE(run.Err.find("failed: the port went away (communication error, code -2)"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find("power-cycle"), std::string::npos) << run.Err;
    // A slow run (a sanitizer, a loaded machine) may retry a block the instrument then took; a
    // retry of the block the pull cut off is an attempt on the gone port, which is not announced.
    std::int64_t acknowledged = -1;
    std::vector<std::int64_t> retried;
    std::istringstream lines(run.Out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_discarded() || !event.contains("event"))
            continue;
        if (event["event"] == "retry")
            retried.push_back(event.value("address", std::int64_t{-1}));
        if (event["event"] == "failed")
            acknowledged = event.value("bytes", std::int64_t{-1});
    }
    ASSERT_GT(acknowledged, 0) << run.Out;
    for (const std::int64_t address : retried)
        EXPECT_LT(address, acknowledged) << run.Out;
    EXPECT_FALSE(dev.ProgramEnded());
}

// Files whose size or length field settles them are refused at once, whatever their size; the
// refusal gives the reason in English beside the operator's Chinese verdict.
TEST_F(CliRecord, WrongImagesAreRefusedFromTheirStartWithTheReason) {
    std::vector<std::uint8_t> badSum = MakeProgramImage(1024, 3);
    badSum[100] ^= 1;
    WriteBytes(Dir / "short.bin", std::vector<std::uint8_t>(100, 1));
    WriteBytes(Dir / "sum.bin", badSum);
    std::vector<std::uint8_t> lying = MakeProgramImage(1024, 4);
    lying[5] = 0x05; // the length field says 0x500
    WriteBytes(Dir / "length.bin", lying);
    for (const auto &[name, size] :
         {std::pair{"huge.bin", 3ull << 30}, std::pair{"big.bin", 200ull << 20}}) {
        std::ofstream(Dir / name).close();
        fs::resize_file(Dir / name, size); // sparse: nothing is read but its start
    }
    const struct {
        std::vector<std::string> Args;
        const char *Verdict, *Reason;
    } cases[] = {
        {{"check", "huge.bin"}, "程序文件长度错误", "more than the 2147483647 a job can send"},
        {{"update", "huge.bin", "--port", "/dev/null"}, "程序文件长度错误", "more than the"},
        {{"check", "big.bin"}, "程序文件长度错误", "the length field at offset 4 says 0 bytes"},
        {{"update", "big.bin", "--port", "/dev/null"}, "程序文件长度错误", "says 0 bytes"},
        {{"update", "short.bin", "--port", "/dev/null"},
         "程序文件数据错误",
         "fewer than 256 bytes: the file has 100"},
        {{"update", "length.bin", "--port", "/dev/null"},
         "程序文件长度错误",
         "the length field at offset 4 says 1280 bytes, the file has 1024"},
        {{"update", "sum.bin", "--port", "/dev/null"}, "程序文件校验和错误", "word sum is 0x"},
    };
    for (const auto &c : cases) {
        const TChildResult run = Run(c.Args);
        const std::string name = c.Args[0] + " " + c.Args[1];
        EXPECT_EQ(run.ExitStatus, 2) << name << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.Verdict), std::string::npos) << name << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.Reason), std::string::npos) << name << "\n" << run.Err;
        EXPECT_LT(run.Took, 2s) << name << ": not read whole";
        // Below the 200 MiB file read whole, also with the sanitizers' own memory.
        EXPECT_LT(run.MaxRssKib, 150 * 1024) << name << ": not read whole";
    }
}

TEST_F(CliRecord, ThePortIsNamedForWhatItIs) {
    WriteBytes(Dir / "image.bin", MakeProgramImage(1024, 5));
    WriteBytes(Dir / "plain.file", {1, 2, 3});
    const TChildResult run = Run({"update", "image.bin", "--port", "plain.file"});
    EXPECT_EQ(run.ExitStatus, 15) << run.Err;
    EXPECT_NE(run.Err.find("plain.file: failed: not a serial port"), std::string::npos) << run.Err;
}

TEST_F(CliRecord, JsonSecondsAreToTheMillisecond) {
    WriteBytes(Dir / "image.bin", MakeProgramImage(4096, 6));
    sim::TSimDevice dev;
    sim::TPtySim pty(dev);
    const TChildResult run = Run({"update", "image.bin", "--port", pty.Path(), "--json"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    std::istringstream lines(run.Out);
    int ends = 0;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] != "done")
            continue;
        ++ends;
        const std::string text = event["seconds"].dump();
        const std::size_t point = text.find('.');
        EXPECT_TRUE(point == std::string::npos || text.size() - point - 1 <= 3) << text;
        EXPECT_EQ(event["trace"], "debug.log") << "the trace it saved";
    }
    EXPECT_EQ(ends, 1);
    std::vector<std::uint8_t> image = MakeProgramImage(4096, 6);
    EXPECT_EQ(dev.ProgramMemory(), image);
}

// After the jobs a Ctrl-C waits, held off, until the process exits with its own status: it
// never ends the run by the signal during the summary or the teardown.
TEST(CancelWatch, ASignalAfterTheJobsNeverEndsTheProcess) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signal);
    {
        TEventQueue queue;
        cli::TCancelWatch watch(queue);
    }
    ASSERT_EQ(::raise(SIGINT), 0); // with the default handling this would end the test
    sigset_t pending;
    sigpending(&pending);
    EXPECT_TRUE(sigismember(&pending, SIGINT)) << "held, not delivered";
    const timespec none{0, 0};
    EXPECT_EQ(sigtimedwait(&held, nullptr, &none), SIGINT) << "taken away again";
    // A hang-up after a transfer is ignored as during it.
    EXPECT_EQ(std::signal(SIGHUP, SIG_DFL), SIG_IGN);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

} // namespace
} // namespace qx715::test
