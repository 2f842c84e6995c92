// The simulated instrument through a real pseudo-terminal and over UDP loopback.
#include "SimTestUtil.h"
#include "sim/PtySim.h"
#include "sim/UdpSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace qx715::sim::test {
namespace {

using namespace std::chrono_literals;
// Bounds each wait for input. It has to stay well above the longest delay a test sets up, 300 ms.
constexpr int WAIT_MS = 2000;

// Asks a device of its own, so the expected bytes add nothing to the log or fault counters of the
// device under test. The result has 21 bytes for serial and 20 for UDP.
std::vector<std::uint8_t> ExpectedProbeAnswer(bool serial) {
    TSimDevice fresh;
    const auto probe = Probe(serial);
    return serial ? Feed(fresh, probe)[0].Frame
                  : fresh.FeedDatagram(probe.data(), probe.size())->Frame;
}

// The tool's end of the pty, opened the way a serial port is.
class TPort {
public:
    // A failed open leaves FFd at -1, so callers check Open() before they write. O_NOCTTY keeps
    // the pty from becoming the test process's controlling terminal.
    TPort(const std::string &path, speed_t speed) {
        FFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (FFd < 0)
            return;
        termios tio{};
        tcgetattr(FFd, &tio);
        // Without raw mode the terminal layer would work on the binary frames: echo them,
        // translate line ends, react to control bytes and hold input back until a line is
        // complete.
        cfmakeraw(&tio);
        cfsetspeed(&tio, speed);
        tcsetattr(FFd, TCSANOW, &tio);
    }
    ~TPort() {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Open() const { return FFd >= 0; }
    void Write(const std::vector<std::uint8_t> &bytes) {
        // The whole request must go out in one write; a short write counts as a failure and is not
        // continued. A fatal assertion leaves just this function, so the calling test runs on.
        ASSERT_EQ(::write(FFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until count bytes came or the wait ran out; Reads() tells how many reads it took.
    std::vector<std::uint8_t> Read(std::size_t count) {
        std::vector<std::uint8_t> got;
        FReads = 0;
        // The deadline is checked between polls, and each poll may take the full WAIT_MS. A call
        // can therefore last close to twice that when data trickles in.
        const auto deadline = TSimClock::now() + std::chrono::milliseconds(WAIT_MS);
        while (got.size() < count && TSimClock::now() < deadline) {
            pollfd fd{FFd, POLLIN, 0};
            if (poll(&fd, 1, WAIT_MS) <= 0 || !(fd.revents & POLLIN))
                break;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            ++FReads;
            // A read may bring more than count bytes, and the surplus is kept. Comparing the whole
            // vector then also catches stray bytes that came along with the answer.
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    int Reads() const { return FReads; }
    // True once the other end is gone: hang-up, or a read that fails or ends.
    bool HungUp() {
        // Call this once the expected answer has been read: leftover input would make the read
        // succeed, and the port would look alive. POLLHUP and POLLERR are reported without being
        // asked for, and a poll that times out means the other end is still there.
        pollfd fd{FFd, POLLIN, 0};
        if (poll(&fd, 1, WAIT_MS) <= 0)
            return false;
        if (fd.revents & (POLLHUP | POLLERR))
            return true;
        std::uint8_t byte;
        return ::read(FFd, &byte, 1) <= 0;
    }

private:
    int FFd = -1;
    int FReads = 0;
};

// The inner scope closes the first port before the second opens. The simulator has to outlive that
// hang-up and serve the next opening at the same path.
TEST(PtySim, AnswersThroughThePtyAndSurvivesReopening) {
    TSimDevice device;
    TPtySim pty(device);
    EXPECT_EQ(pty.Path().rfind("/dev/pts/", 0), 0u);
    {
        TPort port(pty.Path(), B115200);
        ASSERT_TRUE(port.Open());
        port.Write(Probe());
        EXPECT_EQ(port.Read(21), ExpectedProbeAnswer(true));
    }
    TPort again(pty.Path(), B57600);
    ASSERT_TRUE(again.Open());
    again.Write(Request(CMD_ISP_CONTROL, ISP_PROGRAM));
    EXPECT_EQ(again.Read(FRAME_HEADER_SIZE).size(), FRAME_HEADER_SIZE);

    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // LineBaud is the speed the tool set on its port. It follows each opening, while the device's
    // own rate has not been changed by any request.
    EXPECT_EQ(requests[0].LineBaud, 115200);
    EXPECT_EQ(requests[1].LineBaud, 57600);
}

TEST(PtySim, PacedLineTakesTenBitsAByteAndAnswersTheRateChangeAtTheOldRate) {
    TSimDevice device;
    // The first option sends answers one byte at a time, the second paces the line by its baud
    // rate.
    device.SetOptions({false, true});
    TPtySim pty(device);
    TPort port(pty.Path(), B9600);
    ASSERT_TRUE(port.Open());

    // 21 bytes each way at 9600 baud: 43.75 ms, of which 21.9 ms before the request is in.
    auto start = TSimClock::now();
    port.Write(Probe());
    ASSERT_EQ(port.Read(21).size(), 21u);
    EXPECT_GE(TSimClock::now() - start, 43ms);
    ASSERT_TRUE(device.WaitForRequests(1, 0ms));
    // The request is stamped when its last byte is in: 21 bytes of 10 bits at 9600 baud take 21.9
    // ms.
    EXPECT_GE(device.Requests()[0].Time - start, 21ms);

    // 12 bytes each way, still at 9600: 25 ms (at 115200 it would be 2 ms).
    start = TSimClock::now();
    port.Write(Request(CMD_SET_BAUD, 115200));
    ASSERT_EQ(port.Read(FRAME_HEADER_SIZE).size(), FRAME_HEADER_SIZE);
    EXPECT_GE(TSimClock::now() - start, 24ms);
    EXPECT_EQ(device.Baud(), 115200);
}

TEST(PtySim, OneByteChunksComeAsSeparateWrites) {
    TSimDevice device;
    device.SetOptions({true, false});
    TPtySim pty(device);
    TPort port(pty.Path(), B9600);
    ASSERT_TRUE(port.Open());
    port.Write(Probe());
    EXPECT_EQ(port.Read(21), ExpectedProbeAnswer(true));
    EXPECT_GE(port.Reads(), 3); // 1 ms apart; all in one read would need a 20 ms stall
}

// The time is checked from below only, so a slow machine cannot fail the test.
TEST(PtySim, LateAnswerWaitsItsDelay) {
    TSimDevice device;
    device.AddFault({TSimFaultKind::Late, CMD_TEST_DEVICE, 0, 1, 150});
    TPtySim pty(device);
    TPort port(pty.Path(), B9600);
    ASSERT_TRUE(port.Open());
    const auto start = TSimClock::now();
    port.Write(Probe());
    EXPECT_EQ(port.Read(21), ExpectedProbeAnswer(true));
    EXPECT_GE(TSimClock::now() - start, 150ms);
}

// A detached late answer does not hold up the line: what is answered after it may overtake it.
// Both ways of writing are run, since a paced answer takes time on the line and the late one must
// not cut into it.
TEST(PtySim, DetachedLateAnswerLetsTheNextAnswerPassAndTwiceRepeats) {
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        TSimDevice device;
        TSimOptions options;
        options.Paced = paced;
        device.SetOptions(options);
        device.AddFault({TSimFaultKind::LateDetached, CMD_TEST_DEVICE, 0, 1, 300});
        device.AddFault({TSimFaultKind::Twice, CMD_ISP_CONTROL, 0, 1, 0});
        TPtySim pty(device);
        TPort port(pty.Path(), B115200);
        ASSERT_TRUE(port.Open());
        port.Write(Probe());
        // Sent without waiting for the probe's answer, so that a second answer is due while the
        // first is still held back.
        port.Write(Request(CMD_ISP_CONTROL, ISP_DATA));
        TSimDevice fresh;
        const auto isp = Feed(fresh, Request(CMD_ISP_CONTROL, ISP_DATA))[0].Frame;
        // The answer to the second request, twice, comes first; the late one follows whole.
        auto expected = isp;
        expected.insert(expected.end(), isp.begin(), isp.end());
        const auto probeAnswer = ExpectedProbeAnswer(true);
        expected.insert(expected.end(), probeAnswer.begin(), probeAnswer.end());
        EXPECT_EQ(port.Read(expected.size()), expected);
        // Hits are listed in the order the rules were added, and each rule has matched its own
        // command once.
        EXPECT_EQ(device.FaultHits(), (std::vector<int>{1, 1}));
    }
}

TEST(PtySim, UnplugHangsUpTheToolsPort) {
    struct TCase {
        const char *FName;
        bool FByFault;
    };
    for (const TCase c : {TCase{"Unplug()", false}, TCase{"Unplug fault", true}}) {
        SCOPED_TRACE(c.FName);
        TSimDevice device;
        // The rule is tied to the ISP command, so the probe before it still gets through and shows
        // that the line worked.
        if (c.FByFault)
            device.AddFault({TSimFaultKind::Unplug, CMD_ISP_CONTROL});
        TPtySim pty(device);
        TPort port(pty.Path(), B9600);
        ASSERT_TRUE(port.Open());
        port.Write(Probe());
        // Reading the full answer empties the line, so HungUp() finds the hang-up and not old
        // data.
        EXPECT_EQ(port.Read(21).size(), 21u);
        if (c.FByFault)
            port.Write(Request(CMD_ISP_CONTROL, ISP_PROGRAM));
        else
            pty.Unplug();
        EXPECT_TRUE(port.HungUp());
    }
}

// A client socket on the loopback address. It is not bound, so the system gives it a port at the
// first send, and the simulator has to answer to that port.
class TUdpPeer {
public:
    explicit TUdpPeer(std::uint16_t port) {
        FFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        FTo.sin_family = AF_INET;
        FTo.sin_port = htons(port);
        FTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TUdpPeer() { ::close(FFd); }
    void Send(const std::vector<std::uint8_t> &bytes) {
        ASSERT_EQ(::sendto(FFd, bytes.data(), bytes.size(), 0,
                           reinterpret_cast<const sockaddr *>(&FTo), sizeof FTo),
                  static_cast<ssize_t>(bytes.size()));
    }
    // One datagram, or nothing after waitMs.
    std::vector<std::uint8_t> Receive(int waitMs = WAIT_MS) {
        // An empty result stands for a time-out, an error or an empty datagram alike. Each call
        // takes one datagram, so separate datagrams are not joined as bytes on the pty are.
        pollfd fd{FFd, POLLIN, 0};
        if (poll(&fd, 1, waitMs) <= 0)
            return {};
        std::uint8_t buffer[2048];
        const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
        return n > 0 ? std::vector<std::uint8_t>(buffer, buffer + n) : std::vector<std::uint8_t>{};
    }

private:
    int FFd = -1;
    sockaddr_in FTo{};
};

TEST(UdpSim, AnswersEachDatagramToItsSender) {
    TSimDevice device;
    TUdpSim udp(device);
    // The port is known as soon as the simulator is constructed, so a peer can be pointed at it at
    // once.
    ASSERT_NE(udp.Port(), 0);
    TUdpPeer peer(udp.Port());
    peer.Send(Probe(false));
    EXPECT_EQ(peer.Receive(), ExpectedProbeAnswer(false));
    peer.Send(Request(CMD_ISP_CONTROL, ISP_DATA, {}, false));
    EXPECT_EQ(peer.Receive().size(), FRAME_HEADER_SIZE);
    EXPECT_EQ(device.IspMode(), static_cast<int>(ISP_DATA));
}

TEST(UdpSim, DetachedLateAnswerLetsTheNextPassAndTwiceRepeats) {
    TSimDevice device;
    device.AddFault({TSimFaultKind::LateDetached, CMD_TEST_DEVICE, 0, 1, 300});
    device.AddFault({TSimFaultKind::Twice, CMD_ISP_CONTROL, 0, 1, 20});
    TUdpSim udp(device);
    TUdpPeer peer(udp.Port());
    peer.Send(Probe(false));
    peer.Send(Request(CMD_ISP_CONTROL, ISP_DATA, {}, false));
    EXPECT_EQ(peer.Receive().size(), FRAME_HEADER_SIZE);
    EXPECT_EQ(peer.Receive().size(), FRAME_HEADER_SIZE);
    // The probe went out first, yet its answer comes third, after both copies of the second
    // answer. Its contents are compared, not just its size, since the order is the point here.
    EXPECT_EQ(peer.Receive(), ExpectedProbeAnswer(false));
}

TEST(UdpSim, FaultsShapeTheDatagrams) {
    TSimDevice device;
    // The first two rules both hit the probe; the other two each wait for a command of their own,
    // so one device serves the whole sequence.
    device.AddFault({TSimFaultKind::Noise, CMD_TEST_DEVICE, 0, 1});
    device.AddFault({TSimFaultKind::Late, CMD_TEST_DEVICE, 0, 1, 150});
    device.AddFault({TSimFaultKind::Truncated, CMD_ISP_CONTROL, 0, 1});
    device.AddFault({TSimFaultKind::NoAnswer, CMD_SET_BAUD, 0, 1});
    TUdpSim udp(device);
    TUdpPeer peer(udp.Port());

    const auto start = TSimClock::now();
    peer.Send(Probe(false));
    // Over UDP the noise is a datagram of its own ahead of the answer, whereas on a serial line it
    // runs straight into the frame.
    EXPECT_EQ(peer.Receive(),
              std::vector<std::uint8_t>(std::begin(SIM_NOISE), std::end(SIM_NOISE)));
    EXPECT_EQ(peer.Receive(), ExpectedProbeAnswer(false));
    EXPECT_GE(TSimClock::now() - start, 150ms);

    peer.Send(Request(CMD_ISP_CONTROL, ISP_DATA, {}, false));
    EXPECT_EQ(peer.Receive().size(), SIM_TRUNCATED_SIZE);

    peer.Send(Request(CMD_SET_BAUD, 115200, {}, false));
    // Silence costs the full wait, so this one is shorter than WAIT_MS.
    EXPECT_TRUE(peer.Receive(200).empty());
}

} // namespace
} // namespace qx715::sim::test
