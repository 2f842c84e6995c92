// The trace written as the job goes: the part file, the rename at the end, failed writes.
#include "TempDir.h"
#include "link/protocol/CommExceptions.h"
#include "link/trace/Trace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qx715;

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What the engine does for one block: the request's place held, the answer's lines, the
// request's lines filled in once it has gone.
void Block(TTraceText &trace, int n) {
    const std::string request = "SEND " + std::to_string(n) + "\r\n";
    const std::uint8_t bytes[20] = {static_cast<std::uint8_t>(n), 0x41, 0x00, 0xFF};
    const std::size_t slot = trace.Hold(request.size());
    trace.Add("RECEIVE 20 BYTES");
    trace.AddHexDump(bytes, sizeof bytes);
    trace.Fill(slot, request);
}

class TraceStream : public ::testing::Test {
protected:
    test::TTempDir Temp;
    fs::path Log = Temp.Path() / "debug.log";
    fs::path Part = TracePartPath((Temp.Path() / "debug.log").string());

    // The bytes the blocks make when the trace is kept in memory and saved at the end.
    std::string Expected(int blocks) {
        TTraceText memory;
        memory.Add("OPEN x");
        for (int n = 0; n < blocks; ++n)
            Block(memory, n);
        return memory.Text();
    }
};

TEST_F(TraceStream, GoesToThePartFileAsItGrowsAndIsRenamedWhole) {
    std::ofstream(Log) << "previous job";
    std::ofstream(Part) << "left over by a job that crashed";
    const int blocks = 2000; // about 360 KB of trace
    TTraceText trace;
    trace.StartFile(Log.string());
    trace.Reserve(100'000'000); // what a 16 MiB job asks for
    trace.Add("OPEN x");
    std::size_t most = 0;
    for (int n = 0; n < blocks; ++n) {
        Block(trace, n);
        most = std::max(most, trace.Text().capacity());
    }
    EXPECT_LE(most, 3 * TRACE_WRITE_CHUNK) << "memory stays flat";
    EXPECT_GT(fs::file_size(Part), 4 * TRACE_WRITE_CHUNK) << "written as it grows";
    EXPECT_EQ(Read(Log), "previous job") << "replaced only at the end";
    trace.Finish(Log.string());
    EXPECT_EQ(Read(Log), Expected(blocks));
    EXPECT_FALSE(fs::exists(Part));
    EXPECT_EQ(trace.Lines().size(), 1u + blocks * 4u) << "lines read back from the file";
}

TEST_F(TraceStream, NothingAfterAnUnfilledPlaceIsWritten) {
    TTraceText trace;
    trace.StartFile(Log.string());
    trace.Add("before");
    const std::size_t slot = trace.Hold(6);
    for (int n = 0; n < 1000; ++n)
        Block(trace, n);
    EXPECT_EQ(fs::file_size(Part), 0u) << "the held place keeps its order";
    trace.Fill(slot, "held\r\n");
    trace.Finish(Log.string());
    EXPECT_EQ(Read(Log).substr(0, 14), "before\r\nheld\r\n");
}

TEST_F(TraceStream, AFailedWriteDropsTheTraceButNotTheJob) {
    std::ofstream(Log) << "previous job";
    // A file size limit fails writes the way a full disk does.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 3 * TRACE_WRITE_CHUNK;
    setrlimit(RLIMIT_FSIZE, &small);
    TTraceText trace;
    trace.StartFile(Log.string());
    for (int n = 0; n < 3000; ++n)
        Block(trace, n);
    const std::size_t kept = trace.Text().capacity();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_LE(kept, 3 * TRACE_WRITE_CHUNK) << "no growth once the file is lost";
    EXPECT_THROW(trace.Finish(Log.string()), EFileError);
    EXPECT_EQ(Read(Log), "previous job") << "a trace that is not whole replaces nothing";
    EXPECT_FALSE(fs::exists(Part));
}

TEST_F(TraceStream, WithoutAPartFileTheTraceIsSavedAtTheEnd) {
    // A folder where the part file would go: it cannot be created, the trace itself can.
    fs::create_directory(Part);
    TTraceText trace;
    trace.StartFile(Log.string());
    for (int n = 0; n < 1000; ++n)
        Block(trace, n);
    trace.Finish(Log.string());
    EXPECT_EQ(Read(Log), Expected(1000).substr(8)) << "without its OPEN line";
}

// Two runs writing one trace: each has its own part file, the one that saves last says that
// it replaced the other's, and a run clears the part files of runs that have ended.
TEST_F(TraceStream, EachRunHasItsOwnPartFileAndSaysWhenItReplacedAnothersTrace) {
    const struct {
        const char *Name;
        bool OtherSaves; // another run puts its trace in place while this job runs
    } cases[] = {{"alone", false}, {"another run saved meanwhile", true}};
    for (const auto &c : cases) {
        fs::remove(Log);
        TTraceText trace;
        trace.StartFile(Log.string());
        EXPECT_EQ(fs::path(TracePartPath(Log.string())).filename().string(),
                  "debug.log." + std::to_string(::getpid()) + ".part")
            << c.Name;
        Block(trace, 0);
        if (c.OtherSaves)
            std::ofstream(Log) << "the other run's whole trace";
        trace.Finish(Log.string());
        EXPECT_EQ(Read(Log), Expected(1).substr(8)) << c.Name;
        const std::string note = trace.TakeReplacedNote();
        EXPECT_EQ(note.empty(), !c.OtherSaves) << c.Name << ": " << note;
        EXPECT_EQ(trace.TakeReplacedNote(), "") << "read once";
    }
}

TEST_F(TraceStream, StartRemovesThePartFilesOfRunsThatHaveEnded) {
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const fs::path dead = Temp.Path() / ("debug.log." + std::to_string(ended) + ".part");
    const fs::path legacy = Temp.Path() / "debug.log.part";
    const fs::path running = Temp.Path() / "debug.log.1.part"; // init never ends
    const fs::path otherTrace = Temp.Path() / ("other.log." + std::to_string(ended) + ".part");
    for (const fs::path &p : {dead, legacy, running, otherTrace})
        std::ofstream(p) << "trace so far";
    TTraceText trace;
    trace.StartFile(Log.string());
    EXPECT_FALSE(fs::exists(dead)) << "its run has ended";
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(fs::exists(running)) << "its run may still save it";
    EXPECT_TRUE(fs::exists(otherTrace)) << "another trace's";
    EXPECT_TRUE(fs::exists(Part));
    trace.Finish(Log.string());

    // A folder of station traces, each of its own name: the ended runs' parts go, of any name.
    const fs::path stationPart =
        Temp.Path() / ("debug-usb-A-20261203-090507.log." + std::to_string(ended) + ".part");
    const fs::path plain = Temp.Path() / "notes.part";
    for (const fs::path &p : {stationPart, plain})
        std::ofstream(p) << "x";
    RemoveStaleTraceParts(Temp.Path().string());
    EXPECT_FALSE(fs::exists(otherTrace));
    EXPECT_FALSE(fs::exists(stationPart));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(plain)) << "no part file of a trace";
    EXPECT_TRUE(fs::exists(Log));
}

} // namespace

namespace {

TEST(TraceName, KeepsTheTraceInGbk) {
    struct TCase {
        std::string Name, Traced;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/tmp/\xE4\xB8\xB2\xE5\x8F\xA3 1", "/tmp/\xB4\xAE\xBF\xDA 1"}, // 串口 1
        {"a\xF0\x9F\x98\x80", "a<U+1F600>"},                            // no emoji in GBK
        {"a\xFF"
         "b",
         "a<FF>b"},               // no UTF-8
        {"\xE4\xB8", "<E4><B8>"}, // cut short
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TraceName(c.Name), c.Traced) << c.Name;
    EXPECT_EQ(TraceTextAsUtf8(cases[1].Traced), cases[1].Name) << "read back for showing";
    EXPECT_EQ(TraceTextAsUtf8("a\xFF"), "a<FF>");
}

} // namespace
