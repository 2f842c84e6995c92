// The built qx715 executable against simulated instruments on pseudo-terminals and over UDP.
#include "ChildProcess.h"
#include "CliTestUtil.h"
#include "RecordingObserver.h"
#include "TempDir.h"
#include "cli/commands/ImageTools.h"
#include "cli/run/LinkTarget.h"
#include "link/engine/CommThread.h"
#include "link/transport/AsioComm.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"
#include "sim/UdpSim.h"
#include "station/platform/Sha256.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>

namespace qx715::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts the built program as a child process in a temporary folder and compares two sides of the
// run: the exit status and text the child gives back, and the memory, requests and rate the
// simulated instrument recorded. A test writes its image and opens the simulator's pseudo-terminal
// or UDP port first, because the child needs that path or port number as an argument. Tests that
// loop over cases build a new simulator per case, so no result carries over. One test also runs
// the engine inside the test process, through a port that refuses one rate, to get the trace of
// that refusal.
sim::TSimFault Fault(sim::TSimFaultKind kind, int command = -1) {
    sim::TSimFault fault;
    fault.Kind = kind;
    fault.Command = command;
    // The callers that expect a failed job need the fault to outlast the repeats of a request. The
    // lost-answer test overwrites this with 1, so that the repeat gets through.
    fault.Count = -1;
    return fault;
}

// The image as the instrument keeps it: filled up with 0xFF to whole blocks.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> image) {
    // Rounds up by integer division: 20000 bytes give 20255 / 256 = 79 blocks, so 20224 bytes with
    // 224 of fill. A size that is already a multiple of 256, such as 4096, stays as it is, and an
    // empty image stays empty.
    image.resize((image.size() + 255) / 256 * 256, 0xFF);
    return image;
}

// Looks for escape and carriage return, the characters that redraw a line. Line feeds pass, since
// piped output is made of lines.
bool HasControlCharacters(const std::string &text) {
    for (char c : text)
        if (c == '\x1b' || c == '\r')
            return true;
    return false;
}

// The child runs in Dir, so relative names such as image.bin and the default debug.log land in a
// folder of the test's own.
class CliE2e : public ::testing::Test {
protected:
    TTempDir Dir;

    // Puts the program's path in front as argument zero. It is separate from Run() because the
    // cancel test needs the arguments for a child it can signal while it runs.
    std::vector<std::string> Qx(std::vector<std::string> args) {
        args.insert(args.begin(), QX715_EXE);
        return args;
    }
    // Returns the bytes as written to the file, without fill; compare them with the instrument's
    // memory through Padded().
    std::vector<std::uint8_t> MakeImage(const std::string &name, std::uint32_t size) {
        std::vector<std::uint8_t> image = MakeProgramImage(size, size + 1);
        WriteBytes(Dir / name, image);
        return image;
    }
    // Returns once the child has ended, so the simulator and its port must be up before the call.
    // With onTty the child sees a terminal and redraws its progress instead of printing lines.
    TChildResult Run(std::vector<std::string> args, bool onTty = false) {
        return RunChild(Qx(std::move(args)), Dir.Path().string(), 60s, onTty);
    }
};

TEST_F(CliE2e, UpdateWritesTheExactProgramOverPtyAndUdp) {
    const std::vector<std::uint8_t> image = MakeImage("image.bin", 20000);
    for (bool udp : {false, true}) {
        // A new instrument for each pass: the UDP pass cannot succeed on memory the serial pass
        // filled.
        sim::TSimDevice dev;
        // Declared after dev, so that the port is torn down before the instrument it was given.
        std::unique_ptr<sim::TPtySim> pty;
        std::unique_ptr<sim::TUdpSim> net;
        std::vector<std::string> args{"update", "image.bin", "--baud", "115200"};
        if (udp) {
            net = std::make_unique<sim::TUdpSim>(dev);
            args.insert(args.end(), {"--udp", "127.0.0.1:" + std::to_string(net->Port())});
        } else {
            pty = std::make_unique<sim::TPtySim>(dev);
            args.insert(args.end(), {"--port", pty->Path()});
        }
        const TChildResult run = Run(args);
        ASSERT_EQ(run.ExitStatus, 0) << "udp=" << udp << "\n" << run.Out << run.Err;
        EXPECT_EQ(dev.ProgramMemory(), Padded(image)) << "udp=" << udp;
        EXPECT_TRUE(dev.ProgramEnded());
        // file_size throws if the file is missing, so a run without a trace fails here too.
        EXPECT_GT(fs::file_size(Dir / "debug.log"), 0u) << "the default trace is debug.log here";
        // The count is the file's 20000 bytes, not the 20224 that reach the memory with the fill.
        EXPECT_NE(run.Out.find(": 100% (20000 of 20000 bytes)"), std::string::npos) << run.Out;
        // Without this the second pass would find the first pass's trace and prove nothing about
        // its own.
        fs::remove(Dir / "debug.log");
    }
}

TEST_F(CliE2e, OnlyTheApprovedFileReachesTheInstrument) {
    // The image in a shared folder, replaced after its hash was approved.
    const std::vector<std::uint8_t> approved = MakeImage("approved.bin", 4096);
    // A program image in its own right and one block longer than the approved one (17 blocks
    // against 16), so the hash is what turns it down.
    const std::vector<std::uint8_t> replaced = MakeImage("image.bin", 4352);
    // Taken over the file's own bytes, before any fill to whole blocks.
    const std::string approvedHash = Sha256Hex(approved.data(), approved.size());
    const std::string replacedHash = Sha256Hex(replaced.data(), replaced.size());
    std::string upper = approvedHash;
    // Hexadecimal digits must be accepted in either case. The inner cast is needed because toupper
    // is undefined for negative char values.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Says lists texts that must all appear in the error output. A mismatch has to show both
    // hashes, the approved one and the one found; a hash of the wrong length is refused for its
    // form.
    const struct {
        const char *File;
        std::string Hash;
        int ExitStatus;
        std::vector<std::string> Says;
    } cases[] = {
        {"approved.bin", approvedHash, 0, {}},
        {"approved.bin", upper, 0, {}},
        {"image.bin", approvedHash, 2, {"not the approved file", approvedHash, replacedHash}},
        {"image.bin", "12ab", 2, {"--image-sha256 12ab: expected 64 hexadecimal digits"}},
    };
    for (const auto &c : cases) {
        // The refused cases get a working instrument as well, so that an empty memory afterwards
        // means nothing was written, not that nothing could be.
        sim::TSimDevice dev;
        sim::TPtySim pty(dev);
        const TChildResult run =
            Run({"update", c.File, "--port", pty.Path(), "--image-sha256", c.Hash});
        EXPECT_EQ(run.ExitStatus, c.ExitStatus) << c.File << " " << c.Hash << "\n" << run.Err;
        for (const std::string &says : c.Says)
            EXPECT_NE(run.Err.find(says), std::string::npos) << run.Err;
        if (c.ExitStatus == 0) {
            EXPECT_EQ(dev.ProgramMemory(), Padded(approved));
        } else {
            EXPECT_TRUE(dev.ProgramMemory().empty()) << "refused before the port was opened";
        }
    }
}

TEST_F(CliE2e, DownloadSendsTheFileAtItsBaseAndKeepsIt) {
    sim::TSimDevice dev;
    sim::TPtySim pty(dev);
    std::vector<std::uint8_t> data(600);
    // The values step by 7 and wrap at 256: byte 0 is 3, byte 36 is 255, byte 37 is 6. Neighbours
    // differ, so data that lands a few bytes off does not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    WriteBytes(Dir / "lines.bin", data);
    // The dollar sign marks hexadecimal: the base is 0x1000, or 4096, as the checks on the data
    // area below expect.
    const TChildResult run = Run({"download", "lines.bin", "--port", pty.Path(), "--base", "$1000",
                                  "--trace", Dir / "download.log"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const std::vector<std::uint8_t> area = dev.DataArea();
    // 4096 + 600 = 4696 bytes: a download is not filled up to whole blocks as a program is. The
    // test must stop here on a shorter area, because the next comparison reads from offset 0x1000
    // on.
    ASSERT_EQ(area.size(), 0x1000u + data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin() + 0x1000));
    EXPECT_EQ(ReadBytes(Dir / "lines.bin"), data) << "the file stays";
    EXPECT_GT(fs::file_size(Dir / "download.log"), 0u);
    EXPECT_EQ(dev.Baud(), 9600) << "the download switches back";
}

// Each failure ends with its exit status and says what to look at: the error the instrument's
// people know, then the cause in plain words. A failure without an error code never reads
// "code 0".
TEST_F(CliE2e, FailuresEndWithTheirExitStatusAndCause) {
    MakeImage("image.bin", 4096);
    WriteBytes(Dir / "plain.txt", {'x'});
    // Pty and UdpSim start a simulator, Path passes the case's own path as the port, and
    // NothingListens aims at a UDP port without a simulator.
    enum class TWhere { Pty, UdpSim, Path, NothingListens };
    // ErrHas holds pieces of the error output that must all be found. Those ending in a line feed
    // also pin the end of the line, so no further text may follow the error code there.
    struct TCase {
        const char *Name;
        std::vector<sim::TSimFault> Faults;
        TWhere Where;
        std::string Path; // TWhere::Path
        int Exit;
        std::vector<std::string> ErrHas;
    } cases[] = {
        {"silent",
         {Fault(sim::TSimFaultKind::NoAnswer)},
         TWhere::Pty,
         "",
         12,
         {"failed: Device not ack (communication error, code -2)\n",
          ": nothing answered: check the cable, that the instrument is switched on, that this is "
          "its port, and that it listens at 9600 baud"}},
        {"silent over UDP",
         {Fault(sim::TSimFaultKind::NoAnswer)},
         TWhere::UdpSim,
         "",
         12,
         {"Device not ack (communication error, code -2)",
          "nothing answered: check that the instrument is switched on and on the network"}},
        {"wrong tag",
         {Fault(sim::TSimFaultKind::WrongTag)},
         TWhere::Pty,
         "",
         14,
         {"failed: ERROR: TEST DEVICE (device test failed, code -4)\n",
          ": not the instrument: it answered the device test with \""}},
        {"no programming mode",
         {Fault(sim::TSimFaultKind::NoAnswer, 0x2F)},
         TWhere::Pty,
         "",
         13,
         {"code -3"}},
        {"missing port",
         {},
         TWhere::Path,
         "/dev/qx715-no-such-port",
         15,
         {"port open failed, code -5"}},
        {"a device of another kind",
         {},
         TWhere::Path,
         "/dev/null",
         15,
         {"failed: not a serial port (port open failed, code -5)\n"}},
        {"a regular file",
         {},
         TWhere::Path,
         Dir / "plain.txt",
         15,
         {"failed: not a serial port (port open failed, code -5)\n"}},
        {"nothing listens at the UDP port",
         {},
         TWhere::NothingListens,
         "",
         10,
         {"failed: UDP peer 127.0.0.1:1: ", " (network error)\n"}},
    };
    for (const TCase &c : cases) {
        // Made for the cases without a simulated port too, which keeps the memory check at the end
        // of the loop the same for all.
        sim::TSimDevice dev;
        // A fault without a command hits whatever is asked, so the job fails at the device test.
        // The one for 0x2F lets the device test pass and stops the job at programming mode, hence
        // status 13 and not 12.
        for (const sim::TSimFault &f : c.Faults)
            dev.AddFault(f);
        // Held outside the switch because the port must stay open until the child has ended.
        std::unique_ptr<sim::TPtySim> pty;
        std::unique_ptr<sim::TUdpSim> net;
        std::vector<std::string> args{"update", "image.bin"};
        switch (c.Where) {
        case TWhere::Path:
            args.insert(args.end(), {"--port", c.Path});
            break;
        case TWhere::UdpSim:
            net = std::make_unique<sim::TUdpSim>(dev);
            args.insert(args.end(), {"--udp", "127.0.0.1:" + std::to_string(net->Port())});
            break;
        case TWhere::NothingListens:
            // The system reports a datagram to a closed local port as refused. That makes this a
            // network error with status 10, where a simulator that keeps silent gives 12.
            args.insert(args.end(), {"--udp", "127.0.0.1:1"});
            break;
        case TWhere::Pty:
            pty = std::make_unique<sim::TPtySim>(dev);
            args.insert(args.end(), {"--port", pty->Path()});
            break;
        }
        const TChildResult run = Run(args);
        EXPECT_EQ(run.ExitStatus, c.Exit) << c.Name << "\n" << run.Out << run.Err;
        for (const std::string &text : c.ErrHas)
            EXPECT_NE(run.Err.find(text), std::string::npos) << c.Name << "\n" << run.Err;
        EXPECT_EQ(run.Err.find("code 0"), std::string::npos) << c.Name << "\n" << run.Err;
        // Whatever the failure, it must come before the first block is written.
        EXPECT_TRUE(dev.ProgramMemory().empty()) << c.Name;
    }
}

TEST_F(CliE2e, CtrlCCancelsAPacedUpdate) {
    MakeImage("image.bin", 20000); // about 25 s at 9600 baud
    sim::TSimDevice dev;
    // The second option paces the answers to the line rate. Unpaced, the job could be over before
    // the signal arrives.
    dev.SetOptions({false, true});
    sim::TPtySim pty(dev);
    // Run() would return only after the child's end, too late to send it a signal.
    TChild child(Qx({"update", "image.bin", "--port", pty.Path(), "--baud", "9600"}),
                 Dir.Path().string());
    // A job opens with a few requests, such as the device test and programming mode, before its
    // first block. Eight requests therefore put the signal among the blocks.
    ASSERT_TRUE(dev.WaitForRequests(8, 20s)) << "the transfer did not get going";
    // Taken before the signal goes out, so the measured time covers the whole way to the child's
    // exit.
    const auto signalled = std::chrono::steady_clock::now();
    child.Signal(SIGINT);
    // The limit is wider than the 2 s demanded below, so a slow cancel still leaves a status and
    // output to show.
    const TChildResult run = child.Wait(10s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(run.ExitStatus, 11) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("cancelled, code -1"), std::string::npos) << run.Err;
    EXPECT_LT(took, 2s) << "a cancel ends the job within about one response wait";
    // The end of programming must not be sent for a partly written program.
    EXPECT_FALSE(dev.ProgramEnded());
}

// Paced at 115200 the update takes long enough for several reports and redraws.
TEST_F(CliE2e, ProgressOnATerminalAndThroughAPipe) {
    MakeImage("image.bin", 20000);
    for (bool onTty : {true, false}) {
        sim::TSimDevice dev;
        dev.SetOptions({false, true});
        sim::TPtySim pty(dev);
        const TChildResult run =
            Run({"update", "image.bin", "--port", pty.Path(), "--baud", "115200"}, onTty);
        ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
        // 20000 / 1024 = 19.53, shown as 19.5. Counting the fill, 20224 bytes, would give 19.75
        // and a different text.
        EXPECT_NE(run.Out.find(": done, 19.5 KiB in"), std::string::npos) << run.Out;
        if (onTty) {
            // This sequence moves the cursor up one line, so the next report overwrites the last.
            EXPECT_NE(run.Out.find("\x1b[1A"), std::string::npos) << "redrawn in place";
            EXPECT_NE(run.Out.find("KiB/s"), std::string::npos);
            EXPECT_NE(run.Out.find(" left"), std::string::npos);
            EXPECT_NE(run.Out.find("100%"), std::string::npos);
        } else {
            EXPECT_FALSE(HasControlCharacters(run.Out)) << run.Out;
            // Counts the tenths that were printed. Some may be missing, as a report can pass over
            // one, but none may come twice and at least four must show up.
            int tenths = 0;
            for (int p = 10; p <= 100; p += 10) {
                // The percent sign right after the digits keeps the search for 10 from matching
                // the line for 100.
                const std::string line = ": " + std::to_string(p) + "% (";
                const auto first = run.Out.find(line);
                if (first == std::string::npos)
                    continue;
                ++tenths;
                // Searches on from just behind the first hit; a second hit means the same tenth
                // was printed again.
                EXPECT_EQ(run.Out.find(line, first + 1), std::string::npos) << "twice: " << p;
            }
            EXPECT_GE(tenths, 4) << run.Out;
            EXPECT_NE(run.Out.find(": 100% (20000 of 20000 bytes)"), std::string::npos) << run.Out;
        }
    }
}

TEST_F(CliE2e, JsonLinesCarryTheFields) {
    MakeImage("image.bin", 8192);
    sim::TSimDevice dev;
    sim::TPtySim pty(dev);
    const TChildResult run = Run({"update", "image.bin", "--port", pty.Path(), "--json"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    std::istringstream lines(run.Out);
    std::vector<nlohmann::json> events;
    for (std::string line; std::getline(lines, line);) {
        // Every line must be a complete JSON value by itself, so that a reader can take the output
        // line by line.
        ASSERT_NO_THROW(events.push_back(nlohmann::json::parse(line))) << line;
    }
    // Start, done and summary are the least a job gives. The test stops here on fewer, which keeps
    // the index size() - 2 below in range.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"], "start");
    // The summary comes last, so the only job's end is the event before it.
    const nlohmann::json &done = events[events.size() - 2];
    EXPECT_EQ(done["event"], "done");
    EXPECT_EQ(done["port"], pty.Path());
    EXPECT_EQ(done["error_code"], 0);
    EXPECT_EQ(done["bytes"], 8192);
    EXPECT_EQ(done["retries"], 0);
    EXPECT_EQ(events.back()["event"], "summary");
    int progress = 0;
    // The comparison yields true or false and adds 1 or 0. The image has 32 blocks, so the upper
    // bound of 10 shows that progress is not reported block by block.
    for (const auto &e : events)
        progress += e["event"] == "progress";
    EXPECT_GE(progress, 1);
    EXPECT_LE(progress, 10);
}

TEST_F(CliE2e, TraceOfARealJobShowsTheRepeatedRequest) {
    // Four blocks, at 0x000, 0x100, 0x200 and 0x300. With two write requests skipped, the fault
    // hits the one at 0x200, the address expected in the texts below.
    MakeImage("image.bin", 1024);
    sim::TSimDevice dev;
    sim::TSimFault lost = Fault(sim::TSimFaultKind::NoAnswer, 0x2E);
    lost.Skip = 2; // the third block's first request goes unanswered
    // Replaces the lasting count from Fault(): the repeat is answered, and the job still succeeds.
    lost.Count = 1;
    dev.AddFault(lost);
    sim::TPtySim pty(dev);
    const TChildResult job =
        Run({"update", "image.bin", "--port", pty.Path(), "--trace", "job.log"});
    ASSERT_EQ(job.ExitStatus, 0) << job.Err;
    EXPECT_NE(job.Out.find("retry CMD_WRITE_PROGRAM at 0x00000200, attempt 2"), std::string::npos)
        << job.Out;

    const TChildResult run = Run({"trace", "job.log"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_NE(run.Out.find("TX  CMD_WRITE_PROGRAM  addr 0x00000200  len  256  checks ok  (repeat)"),
              std::string::npos)
        << run.Out;
    // Test, rate, programming mode, four blocks and one repeat, end of programming.
    EXPECT_NE(run.Out.find("frames: 9 sent, 8 received\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("repeats of the same request: 1\n"), std::string::npos) << run.Out;
    // The same single event seen from the other side: 9 frames sent less 8 received leaves the one
    // lost answer.
    EXPECT_NE(run.Out.find("requests without an answer: 1\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("--  OPEN " + pty.Path()), std::string::npos) << run.Out;
}

// A serial port whose driver takes only some rates, as many do: the real port, refusing one.
class TPickyComm final : public TComm {
public:
    explicit TPickyComm(std::int32_t refused) : FRefused(refused) {}
    void StartComm() override {
        // The name is set on this wrapper, but FPort is what opens the port, so the name must be
        // handed on before the start.
        FPort.CommName = CommName;
        FPort.StartComm();
    }
    void StopComm() override { FPort.StopComm(); }
    bool WriteCommData(const std::uint8_t *bytes, std::size_t length) override {
        return FPort.WriteCommData(bytes, length);
    }
    std::size_t ReadCommData(std::uint8_t *buffer, std::size_t size,
                             TLinkClock::time_point deadline) override {
        return FPort.ReadCommData(buffer, size, deadline);
    }
    std::int32_t BaudRate() const override { return FPort.BaudRate(); }
    void SetBaudRate(std::int32_t rate) override { FPort.SetBaudRate(rate); }
    // The one answer that is not the real port's. The port stays open and usable while this rate
    // is turned down.
    bool RateSupported(std::int32_t rate) override { return rate != FRefused; }

private:
    TAsioComm FPort;
    std::int32_t FRefused;
};

// `qx715 trace` reads every line the tool writes: the traces of every kind of instrument the
// simulator plays (some draw the warning that answers do not name the request), of a rate the
// open port refused, and of a peer that refuses the datagrams.
TEST_F(CliE2e, TraceReadsEveryLineTheToolWrites) {
    MakeImage("image.bin", 1024);
    std::vector<std::string> traces;
    for (const sim::TSimEcho echo :
         {sim::TSimEcho::Full, sim::TSimEcho::ControlOnly, sim::TSimEcho::None,
          sim::TSimEcho::ZeroAddress, sim::TSimEcho::Previous, sim::TSimEcho::TestCommand,
          sim::TSimEcho::TestOnly}) {
        sim::TSimDevice dev;
        // Not paced; the third option picks how much of the request the answers repeat.
        dev.SetOptions({false, false, echo});
        sim::TPtySim pty(dev);
        // The number of the echo kind keeps the names apart, so no trace replaces another.
        const std::string trace = "echo-" + std::to_string(static_cast<int>(echo)) + ".log";
        // The exit status is left unchecked: here the job is run for its trace, whether or not it
        // accepts such answers.
        Run({"update", "image.bin", "--port", pty.Path(), "--baud", "115200", "--trace", trace});
        traces.push_back(trace);
    }
    {
        sim::TSimDevice dev;
        sim::TPtySim pty(dev);
        TRecordingObserver obs;
        // The refused rate must equal the one the job asks for below, or the refusal would not
        // come up.
        TCommThread engine(obs, std::make_unique<TPickyComm>(57600));
        TJobRequest request;
        request.Job = JOB_UPDATE_PROGRAM;
        request.Image = MakeProgramImage(1024, 5);
        request.Settings.PortName = pty.Path();
        request.Settings.BaudRate = 57600;
        // A full path, because the engine runs in the test's own process and not in a child
        // started in Dir.
        request.TracePath = Dir / "refused.log";
        engine.StartJob(request);
        // Waits for the job's end. The engine is then destroyed with this block, before the trace
        // is read.
        EXPECT_EQ(obs.WaitEnd().ErrorCode, ERR_COMMUNICATION);
        traces.push_back("refused.log");
    }
    Run({"update", "image.bin", "--udp", "127.0.0.1:1", "--trace", "peer-refused.log"});
    traces.push_back("peer-refused.log");

    bool warned = false;
    for (const std::string &trace : traces) {
        const TChildResult run = Run({"trace", trace});
        EXPECT_EQ(run.ExitStatus, 0) << trace << "\n" << run.Err;
        EXPECT_EQ(run.Out.find("not understood"), std::string::npos) << trace << "\n" << run.Out;
        warned = warned || run.Out.find("!!  WARNING ") != std::string::npos;
    }
    EXPECT_TRUE(warned) << "some instrument's answers drew the warning";
    // The loop above would also pass if the refusals had left no line, so these two checks make
    // sure the lines are there.
    EXPECT_NE(Run({"trace", "refused.log"}).Out.find("!!  RATE 57600 NOT SUPPORTED BY "),
              std::string::npos);
    EXPECT_NE(Run({"trace", "peer-refused.log"}).Out.find("!!  ERROR "), std::string::npos);
}

TEST_F(CliE2e, FourInstrumentsInParallelOneSilent) {
    const std::vector<std::uint8_t> image = MakeImage("image.bin", 16384); // ~1.6 s paced each
    // A fixed array, so the instruments keep their addresses while the ports use them.
    std::array<sim::TSimDevice, 4> devs;
    std::vector<std::unique_ptr<sim::TPtySim>> ptys;
    for (auto &dev : devs) {
        dev.SetOptions({false, true});
        ptys.push_back(std::make_unique<sim::TPtySim>(dev));
    }
    devs[2].AddFault(Fault(sim::TSimFaultKind::NoAnswer));

    // Given a folder, --trace yields one file per instrument, named after its port, so parallel
    // jobs do not share one.
    std::vector<std::string> args{"update", "image.bin", "--baud",
                                  "115200", "--trace",   Dir.Path().string()};
    for (const auto &pty : ptys)
        args.insert(args.end(), {"--port", pty->Path()});
    const TChildResult run = Run(args);
    // One failed job decides the status of the whole run, although the other three succeed.
    EXPECT_EQ(run.ExitStatus, 12) << run.Out << run.Err;
    for (int i : {0, 1, 3})
        EXPECT_EQ(devs[i].ProgramMemory(), Padded(image)) << i;
    EXPECT_TRUE(devs[2].ProgramMemory().empty());
    for (const auto &pty : ptys) {
        const fs::path trace = Dir.Path() / ("debug-" + cli::DeviceNameOf(pty->Path()) + ".log");
        EXPECT_TRUE(fs::exists(trace)) << trace;
    }
    EXPECT_NE(run.Out.find("3 of 4 succeeded; failed: " + ptys[2]->Path() + "\n"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Err.find(ptys[2]->Path() + ": failed: Device not ack"), std::string::npos)
        << run.Err;
    // Parallel, not one after the other: every instrument was first asked before any of the
    // whole jobs was last asked, read off the instruments' own request times, as the run's
    // wall time under a sanitizer on a loaded machine says more about the machine. The silent
    // one's job ends at its first request, so it only has to start in time.
    sim::TSimClock::time_point lastStart = sim::TSimClock::time_point::min();
    // The two start at the far ends of the clock's range, so the first real time replaces them.
    sim::TSimClock::time_point firstEnd = sim::TSimClock::time_point::max();
    for (int i : {0, 1, 2, 3}) {
        const std::vector<sim::TSimRequest> requests = devs[i].Requests();
        // front() and back() below are undefined on an empty list.
        ASSERT_FALSE(requests.empty()) << i;
        lastStart = std::max(lastStart, requests.front().Time);
        if (i != 2)
            firstEnd = std::min(firstEnd, requests.back().Time);
    }
    // If the jobs start at 0, 5, 8 and 10 ms and the first whole one ends at 1600 ms, 10 < 1600
    // holds. Run in turn, the second would start after the first had ended, and the check would
    // fail.
    EXPECT_LT(lastStart, firstEnd)
        << "an instrument was first asked "
        << std::chrono::duration_cast<std::chrono::milliseconds>(lastStart - firstEnd).count()
        << " ms after another was last asked: the jobs ran one after the other";
}

} // namespace
} // namespace qx715::test
