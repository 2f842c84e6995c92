// The built qx715 as the field meets it: closed outputs and terminals, a killed job, exact
// counts of a failed one, IPv6 peers, port names in any script, the memory of a large image.
#include "ChildProcess.h"
#include "CliTestUtil.h"
#include "TempDir.h"
#include "cli/commands/ImageTools.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"
#include "sim/UdpSim.h"

#include <asio.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>
#include <sstream>

namespace qx715::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the executable under conditions met outside the lab and checks that the instrument ends in
// the right state whatever happens to the program's output, terminal or process. Simulated devices
// live in the test process behind a pseudo-terminal, the shared UDP front or a small IPv6 one
// defined here. Tests read the device's memory and request list next to the child's status, text
// and trace files. Where timing matters, the device is paced and the test waits for a number of
// requests before it interferes. A device used for a second job is reset in between.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> image) {
    image.resize((image.size() + 255) / 256 * 256, 0xFF);
    return image;
}

// Copies the bytes unchanged, so a trace in GBK can be compared byte by byte with an escaped
// literal.
std::string ReadText(const fs::path &path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

// The simulated instrument on IPv6 loopback, as far as this test needs it.
class TUdp6Sim {
public:
    // On failure to open or bind, the constructor returns early with the port still 0 and no
    // thread started. The test takes that as its cue to skip.
    explicit TUdp6Sim(sim::TSimDevice &device) : FDevice(device) {
        asio::error_code ec;
        FSocket.open(asio::ip::udp::v6(), ec);
        // Port 0 lets the system choose a free one, which is read back below.
        if (!ec)
            FSocket.bind({asio::ip::address_v6::loopback(), 0}, ec);
        if (ec)
            return;
        FPort = FSocket.local_endpoint().port();
        // The first receive must be queued before the thread starts, because run() returns at once
        // when the context has no work.
        Receive();
        FThread = std::thread([this] { FIo.run(); });
    }
    // The thread must have ended before the members go, since its handler uses the socket, the
    // buffer and the device reference. It is not joinable when the constructor gave up early.
    ~TUdp6Sim() {
        FIo.stop();
        if (FThread.joinable())
            FThread.join();
    }
    std::uint16_t Port() const { return FPort; } // 0 when the system has no IPv6 loopback

private:
    // Each completed receive queues the next, so just one is outstanding at a time and the buffer
    // and sender address need no lock.
    void Receive() {
        FSocket.async_receive_from(
            asio::buffer(FBuffer), FSender, [this](asio::error_code ec, std::size_t n) {
                // A cancelled receive ends the chain; queueing another would keep the context
                // busy.
                if (ec == asio::error::operation_aborted)
                    return;
                // Other errors drop the datagram but go on receiving. When the device gives no
                // answer nothing is sent, and a failed send lands in ec instead of throwing.
                if (!ec)
                    if (auto answer = FDevice.FeedDatagram(FBuffer.data(), n))
                        FSocket.send_to(asio::buffer(answer->Frame), FSender, 0, ec);
                Receive();
            });
    }

    sim::TSimDevice &FDevice;
    // Declared before the socket, which is built on it and must be destroyed first.
    asio::io_context FIo;
    asio::ip::udp::socket FSocket{FIo};
    asio::ip::udp::endpoint FSender;
    // Larger than any UDP payload, so a datagram is never cut short.
    std::array<std::uint8_t, 65536> FBuffer{};
    std::uint16_t FPort = 0;
    std::thread FThread;
};

class CliField : public ::testing::Test {
protected:
    TTempDir Dir;

    std::vector<std::uint8_t> MakeImage(const std::string &name, std::uint32_t size) {
        std::vector<std::uint8_t> image = MakeProgramImage(size, size + 1);
        WriteBytes(Dir / name, image);
        return image;
    }
    std::vector<std::string> Qx(std::vector<std::string> args) {
        args.insert(args.begin(), QX715_EXE);
        return args;
    }
    TChildResult Run(std::vector<std::string> args) {
        return RunChild(Qx(std::move(args)), Dir.Path().string(), 60s);
    }
    // qx715 ARGS, then the shell's redirection or pipe; the status is qx715's own.
    std::vector<std::string> Shell(const std::string &after, const std::vector<std::string> &args) {
        // The text in after becomes part of the script, while the arguments arrive through "$@"
        // and are not split or expanded again. The second "bash" fills $0. With pipefail, a pipe
        // into a head that succeeds still reports a failure of qx715.
        std::vector<std::string> argv{"/bin/bash", "-c", "set -o pipefail; \"$@\" " + after, "bash",
                                      QX715_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

// A closed output or a hang-up must not leave a half-programmed instrument; only Ctrl-C and
// SIGTERM cancel.
TEST_F(CliField, ClosedOutputAndHangUpNeverStopTheTransfer) {
    const std::vector<std::uint8_t> image = MakeImage("image.bin", 20000); // ~2 s paced
    struct TCase {
        const char *Name;
        std::string Shell; // empty: qx715 runs on its own and gets Signal
        std::vector<std::string> Extra;
        int Signal;
        int Exit;
        const char *ErrHas;
    } cases[] = {
        {"| head -1", "| head -1", {}, 0, 0, "standard output cannot be written"},
        {"> /dev/full", "> /dev/full", {}, 0, 0, "standard output cannot be written"},
        {"--json > /dev/full",
         "> /dev/full",
         {"--json"},
         0,
         3,
         "standard output cannot be written"},
        {"SIGHUP", "", {}, SIGHUP, 0, ""},
        {"SIGPIPE", "", {}, SIGPIPE, 0, ""},
        {"SIGTERM", "", {}, SIGTERM, 11, "cancelled, code -1"},
    };
    for (const TCase &c : cases) {
        sim::TSimDevice dev;
        dev.SetOptions({false, true});
        sim::TPtySim pty(dev);
        // Clears the previous row's trace, so the size check at the end of the loop is about this
        // job.
        fs::remove(Dir / "debug.log");
        std::vector<std::string> args{"update",   "image.bin", "--port",
                                      pty.Path(), "--baud",    "115200"};
        args.insert(args.end(), c.Extra.begin(), c.Extra.end());
        TChild child(c.Shell.empty() ? Qx(args) : Shell(c.Shell, args), Dir.Path().string());
        if (c.Signal != 0) {
            // The image takes 79 blocks, so after 20 requests the job is well inside the transfer
            // when the signal comes.
            ASSERT_TRUE(dev.WaitForRequests(20, 20s)) << c.Name;
            child.Signal(c.Signal);
        }
        const TChildResult run = child.Wait(30s);
        EXPECT_EQ(run.ExitStatus, c.Exit) << c.Name << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.ErrHas), std::string::npos) << c.Name << "\n" << run.Err;
        // Status 11 alone stands for a cancelled job. The JSON row ends with 3 because its output
        // was lost, yet its instrument must be fully programmed.
        EXPECT_EQ(dev.ProgramEnded(), c.Exit != 11) << c.Name;
        if (c.Exit != 11) {
            EXPECT_EQ(dev.ProgramMemory(), Padded(image)) << c.Name;
        }
        EXPECT_GT(fs::file_size(Dir / "debug.log"), 0u) << c.Name << ": the trace is saved";
    }
}

TEST_F(CliField, AKilledJobLeavesItsTraceSoFar) {
    MakeImage("image.bin", 65536); // ~6 s paced
    sim::TSimDevice dev;
    dev.SetOptions({false, true});
    sim::TPtySim pty(dev);
    TChild child(Qx({"update", "image.bin", "--port", pty.Path(), "--baud", "115200"}),
                 Dir.Path().string());
    ASSERT_TRUE(dev.WaitForRequests(100, 20s));
    // SIGKILL cannot be caught, so the child has no chance to save or rename anything: what is on
    // disk was written while it ran.
    child.Signal(SIGKILL);
    child.Wait(10s);
    // Lists the folder anew on each call, as it is used before and after the second job. The
    // length check asks for at least one character between "debug.log." and ".part", which
    // together make 15.
    const auto partFiles = [&] {
        std::vector<fs::path> parts;
        for (const auto &entry : fs::directory_iterator(Dir.Path()))
            if (const std::string name = entry.path().filename().string();
                name.rfind("debug.log.", 0) == 0 && name.size() > 15 &&
                name.compare(name.size() - 5, 5, ".part") == 0)
                parts.push_back(entry.path());
        return parts;
    };
    ASSERT_EQ(partFiles().size(), 1u) << "debug.log.<process id>.part";
    // Read now, because the next run deletes the file. Its size is needed again at the end.
    const std::string part = ReadText(partFiles().front());
    EXPECT_EQ(part.rfind("OPEN " + pty.Path(), 0), 0u) << part.substr(0, 80);
    // Asks for 70000 bytes, about 50 blocks' worth at 1400 each, although 100 requests were seen.
    // That leaves room for a tail not yet written.
    EXPECT_GT(part.size(), 50u * 1400) << "the blocks so far";
    EXPECT_FALSE(fs::exists(Dir / "debug.log")) << "debug.log is only ever a whole job's trace";

    // The killed job left the device in the middle of programming, so it has to start afresh.
    // Default options also drop the pacing.
    dev.Reset();
    dev.SetOptions({});
    ASSERT_EQ(Run({"update", "image.bin", "--port", pty.Path()}).ExitStatus, 0);
    EXPECT_TRUE(partFiles().empty()) << "the next run removes the part file of the killed one";
    EXPECT_GT(fs::file_size(Dir / "debug.log"), part.size());
}

// Progress reports are throttled; the count of a failed job is the instrument's.
TEST_F(CliField, AFailedJobReportsTheBytesTheInstrumentAcknowledged) {
    MakeImage("image.bin", 20000);
    sim::TSimDevice bad, good;
    sim::TSimFault lost;
    lost.Kind = sim::TSimFaultKind::NoAnswer;
    lost.Command = CMD_WRITE_PROGRAM;
    lost.Skip = 16; // blocks 0 to 15 are acknowledged
    // The repeats of the seventeenth block must fail too, or the job would recover and succeed.
    lost.Count = -1;
    bad.AddFault(lost);
    sim::TPtySim badPty(bad), goodPty(good);

    const TChildResult json =
        Run({"update", "image.bin", "--port", badPty.Path(), "--baud", "115200", "--json"});
    EXPECT_EQ(json.ExitStatus, 12) << json.Err;
    nlohmann::json failed;
    std::istringstream lines(json.Out);
    for (std::string line; std::getline(lines, line);)
        if (auto e = nlohmann::json::parse(line); e["event"] == "failed")
            failed = e;
    // Sixteen acknowledged blocks of 256 make 4096 bytes; the block that went unanswered does not
    // count.
    EXPECT_EQ(failed["bytes"], 16 * 256) << json.Out;
    EXPECT_NE(failed["hint"].get<std::string>().find("may still be at 115200 baud"),
              std::string::npos)
        << failed;
    EXPECT_NE(json.Err.find("power-cycle it"), std::string::npos) << json.Err;

    bad.Reset();
    // Set again so that the second job also loses its seventeenth block and its row shows the same
    // 4096 bytes.
    bad.AddFault(lost);
    const TChildResult table =
        Run({"update", "image.bin", "--port", badPty.Path(), "--port", goodPty.Path(), "--baud",
             "115200", "--trace", Dir.Path().string()});
    EXPECT_EQ(table.ExitStatus, 12);
    // The space after the port keeps /dev/pts/1 from picking the row of /dev/pts/10. Without a
    // matching row the result is empty and the searches below fail.
    auto rowOf = [&](const std::string &port) {
        std::istringstream rows(table.Out);
        for (std::string line; std::getline(rows, line);)
            if (line.rfind(port + " ", 0) == 0)
                return line;
        return std::string();
    };
    EXPECT_NE(rowOf(badPty.Path()).find("FAILED (exit 12)  4096 "), std::string::npos) << table.Out;
    EXPECT_NE(rowOf(goodPty.Path()).find(" ok "), std::string::npos) << table.Out;
    EXPECT_NE(rowOf(goodPty.Path()).find(" 20000 "), std::string::npos) << table.Out;
}

TEST_F(CliField, UpdateOverIpv6) {
    const std::vector<std::uint8_t> image = MakeImage("image.bin", 4096);
    sim::TSimDevice dev;
    TUdp6Sim net(dev);
    if (net.Port() == 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    // The brackets separate the colons of the address from the one before the port.
    const TChildResult run =
        Run({"update", "image.bin", "--udp", "[::1]:" + std::to_string(net.Port())});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(dev.ProgramMemory(), Padded(image));
    EXPECT_TRUE(dev.ProgramEnded());
}

TEST_F(CliField, PortNamesInAnyScriptGiveReadableTracesAndOneJobEach) {
    const std::vector<std::uint8_t> image = MakeImage("image.bin", 1024);
    sim::TSimDevice dev;
    sim::TPtySim pty(dev);
    // The space also ends the last hex escape, which would otherwise take in a digit that follows
    // it.
    const std::string name = Dir / "\xE4\xB8\xB2\xE5\x8F\xA3 1"; // 串口 1
    fs::create_symlink(pty.Path(), name);

    // The link and its target differ as text but lead to one terminal, so comparing the names
    // alone would not catch the pair.
    const TChildResult twice = Run({"update", "image.bin", "--port", name, "--port", pty.Path()});
    EXPECT_EQ(twice.ExitStatus, 2);
    EXPECT_NE(twice.Err.find("are the same instrument"), std::string::npos) << twice.Err;
    EXPECT_TRUE(dev.Requests().empty()) << "refused before anything was sent";

    // The test does not create the logs folder, so the run has to. The file name keeps the script
    // of the port but has an underscore for the space, while the OPEN line inside keeps the space.
    const TChildResult run = Run({"update", "image.bin", "--port", name, "--trace", "logs/"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(dev.ProgramMemory(), Padded(image));
    const std::string trace =
        ReadText(Dir.Path() / "logs" / "debug-\xE4\xB8\xB2\xE5\x8F\xA3_1.log");
    // The name in GBK, like the rest of the trace.
    EXPECT_EQ(trace.rfind("OPEN " + Dir.Path().string() + "/\xB4\xAE\xBF\xDA 1 ", 0), 0u)
        << trace.substr(0, 80);
    const TChildResult decoded = Run({"trace", "logs/debug-\xE4\xB8\xB2\xE5\x8F\xA3_1.log"});
    EXPECT_NE(decoded.Out.find("OPEN " + name), std::string::npos) << "shown in UTF-8 again\n"
                                                                   << decoded.Out;
}

TEST_F(CliField, ATraceFolderInPlaceOfDebugLogIsRefusedBeforeTheJob) {
    MakeImage("image.bin", 1024);
    // A folder of that name makes the default trace impossible to write, which has to come out
    // before the first request and not after the programming.
    fs::create_directory(Dir / "debug.log");
    sim::TSimDevice dev;
    sim::TPtySim pty(dev);
    const TChildResult run = Run({"update", "image.bin", "--port", pty.Path()});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_NE(run.Err.find("debug.log in the current folder is a folder"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("--trace"), std::string::npos) << run.Err;
    EXPECT_TRUE(dev.Requests().empty());
}

// The trace goes to its file as the job runs: a larger image costs its own bytes, not the
// trace's six times as many.
TEST_F(CliField, MemoryGrowsWithTheImageOnly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers hold freed memory back: resident memory tells nothing here";
#endif
    long rss[2] = {};
    const std::uint32_t sizes[2] = {1u << 20, 8u << 20};
    for (int i = 0; i < 2; ++i) {
        const std::vector<std::uint8_t> image = MakeImage("image.bin", sizes[i]);
        sim::TSimDevice dev;
        sim::TUdpSim net(dev);
        const TChildResult run = Run(
            {"update", "image.bin", "--udp", "127.0.0.1:" + std::to_string(net.Port()), "--quiet"});
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        // An assertion, since the memory of an incomplete transfer would say nothing about the
        // full image.
        ASSERT_EQ(dev.ProgramMemory(), Padded(image));
        rss[i] = run.MaxRssKib;
    }
    // Taking the difference of two runs cancels the program's fixed memory. The image grows by
    // 7168 KiB, so the limit is 10752 KiB; a trace six times that size held in memory would add
    // about 43000 KiB and fail.
    const long imageGrowth = static_cast<long>(sizes[1] - sizes[0]) / 1024;
    EXPECT_LT(rss[1] - rss[0], imageGrowth * 3 / 2) << rss[0] << " KiB, then " << rss[1] << " KiB";
}

} // namespace
} // namespace qx715::test
