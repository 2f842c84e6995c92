// The baseline: the same update as a bare stop-and-wait loop on one thread, plain termios or a
// UDP socket and poll, no trace, no hand-offs. What the line allows a tool to reach.
#include "BenchImage.h"
#include "link/protocol/Frame.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace qx715::bench {

namespace {

using Clock = std::chrono::steady_clock;

// termios takes named rate constants, not numbers, so six rates are mapped here. Any other rate
// throws before SetBaud reaches tcsetattr, which leaves the terminal's settings as they were.
speed_t Speed(std::int32_t baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        throw std::runtime_error("no such rate: " + std::to_string(baud));
    }
}

// Owns one descriptor, a connected UDP socket or a raw terminal, from constructor to destructor.
// FUdp picks the path in each method.
class TBareLink {
public:
    explicit TBareLink(const std::string &target) {
        // "udp:9000" becomes port 9000 on the loopback address; a target without the prefix is
        // opened as a terminal path.
        if (target.rfind("udp:", 0) == 0) {
            FUdp = true;
            FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_port = htons(static_cast<std::uint16_t>(std::stoi(target.substr(4))));
            peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Connecting a datagram socket sends nothing. It fixes the peer, so send and recv need
            // no address and datagrams from elsewhere are not delivered.
            if (FFd < 0 || connect(FFd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0)
                throw std::runtime_error("cannot reach " + target);
            return;
        }
        FFd = open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FFd < 0)
            throw std::runtime_error("cannot open " + target);
        termios tio{};
        tcgetattr(FFd, &tio);
        // Without raw mode the terminal layer could echo, translate line ends or act on control
        // characters, and binary frames would not pass unchanged.
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        // read returns as soon as one byte is there; the time limit is kept by poll in Transact.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        tcsetattr(FFd, TCSANOW, &tio);
        SetBaud(LINK_OPEN_BAUD);
    }
    ~TBareLink() { close(FFd); }

    void SetBaud(std::int32_t baud) {
        if (FUdp)
            return;
        termios tio{};
        tcgetattr(FFd, &tio);
        cfsetspeed(&tio, Speed(baud));
        tcsetattr(FFd, TCSANOW, &tio);
    }

    // One request, one answer; returns the answer's payload length, throws on silence.
    std::size_t Transact(std::uint16_t command, std::uint32_t address, const std::uint8_t *payload,
                         std::size_t length) {
        std::uint8_t frame[FRAME_BUFFER_SIZE];
        const std::size_t n = BuildRequest(frame, command, address, payload, length, !FUdp);
        // A terminal may take only part of a frame, so the loop goes on from the bytes already
        // sent. A datagram goes out whole, in one pass.
        for (std::size_t sent = 0; sent < n;) {
            const ssize_t w = FUdp ? send(FFd, frame, n, 0) : write(FFd, frame + sent, n - sent);
            if (w < 0)
                throw std::runtime_error("write failed");
            sent += static_cast<std::size_t>(w);
        }
        // The deadline is fixed once, after the request is out, so an answer that trickles in
        // cannot extend it.
        const auto deadline = Clock::now() + std::chrono::milliseconds(FUdp ? UDP_RECEIVE_TIMEOUT_MS
                                                                            : RESPONSE_TIMEOUT_MS);
        // Gathering starts from nothing for each request, or bytes of the previous answer would
        // count towards this one.
        FRx.FRxCount = 0;
        FRx.FRxExpected = 0;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd in{FFd, POLLIN, 0};
            // The cast drops the fraction of a millisecond, so one is added: with 599.4 ms left,
            // poll waits up to 600 and does not wake early. A poll error ends the wait just as
            // silence does.
            if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count()) + 1) <= 0)
                throw std::runtime_error("Device not ack");
            std::uint8_t chunk[RX_BUFFER_SIZE];
            const ssize_t got =
                FUdp ? recv(FFd, chunk, sizeof chunk, 0) : read(FFd, chunk, sizeof chunk);
            if (got <= 0)
                continue;
            if (FUdp) {
                // One datagram is taken as one whole answer, with its length stored low byte first
                // at offset 8. One that is too short or starts otherwise is dropped and the wait
                // goes on.
                if (static_cast<std::size_t>(got) >= FRAME_HEADER_SIZE && chunk[0] == FRAME_START)
                    return GetLe16(chunk + 8);
            } else if (GatherChunk(FRx, chunk, static_cast<std::size_t>(got))) {
                return static_cast<std::size_t>(FRx.FRxExpected);
            }
        }
    }

    const std::uint8_t *Answer() const { return FRx.FRxBuf + FRAME_HEADER_SIZE; }

private:
    int FFd = -1;
    bool FUdp = false;
    TRxState FRx;
};

std::int64_t Ns(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

} // namespace

// The job runs in the order probe, rate change, program mode, blocks, end of programming. The
// first failure skips the rest and lands in Error.
TClientResult RunBare(const std::string &target, std::int32_t baud, std::size_t blocks) {
    TClientResult result;
    const std::vector<std::uint8_t> image = BenchImage(blocks);
    const std::int64_t cpu0 = ProcessCpuNs();
    const auto t0 = Clock::now();
    try {
        TBareLink link(target);
        link.Transact(CMD_TEST_DEVICE, 0, reinterpret_cast<const std::uint8_t *>(DEVICE_PROBE),
                      sizeof DEVICE_PROBE);
        // The request and its answer still travel at the opening rate; only then does this side
        // switch. Switching first would send the request at a rate the other end has not been told
        // of.
        if (baud != LINK_OPEN_BAUD && target.rfind("udp:", 0) != 0) {
            link.Transact(CMD_SET_BAUD, static_cast<std::uint32_t>(baud), nullptr, 0);
            link.SetBaud(baud);
        }
        link.Transact(CMD_ISP_CONTROL, ISP_PROGRAM, nullptr, 0);
        Clock::time_point first;
        for (std::size_t b = 0; b < blocks; ++b) {
            link.Transact(CMD_WRITE_PROGRAM, static_cast<std::uint32_t>(b * BENCH_BLOCK),
                          image.data() + b * BENCH_BLOCK, BENCH_BLOCK);
            // Timing starts at the first block's answer, so opening and set-up stay out of it: 64
            // blocks give 63 timed ones.
            if (b == 0)
                first = Clock::now();
        }
        result.TimedNs = Ns(Clock::now() - first);
        result.TimedBlocks = static_cast<std::int64_t>(blocks) - 1;
        link.Transact(CMD_ISP_CONTROL, ISP_END_PROGRAM, nullptr, 0);
        result.Ok = true;
    } catch (const std::exception &e) {
        result.Error = e.what();
    }
    // Taken outside the try, so a failed job still reports its times; the silent-instrument row
    // depends on that.
    result.WallNs = Ns(Clock::now() - t0);
    result.CpuNs = ProcessCpuNs() - cpu0;
    return result;
}

} // namespace qx715::bench
