// qx715-bench-stopwait: what `qx715 update` does on the wire, done as plainly as it can be: one
// thread, for each request one write and blocking reads until its answer, no trace. The
// bench runs it against the same instrument as the qx715 process, as the baseline.
// Usage: qx715-bench-stopwait IMAGE PTY|udp:PORT BAUD
#include "link/protocol/Frame.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace qx715;

namespace {

// Reads a whole image, opens one link and pushes the image through it in fixed blocks, each
// answered before the next is sent. Every request goes through Transact, which returns a pointer
// into the link's own receive storage, so an answer has to be used before the next request
// overwrites it. The order of requests in main matters: the device test, then the rate change on
// both ends, then the blocks between the start and end of programming. An exception from any step
// ends the run with status 1.
constexpr std::size_t BLOCK = 256;

// termios takes named speed constants, not plain numbers, so only the rates listed here can be
// set; any other throws.
speed_t Speed(std::int32_t baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        throw std::runtime_error("no such rate: " + std::to_string(baud));
    }
}

class TStopWait {
public:
    explicit TStopWait(const std::string &target) {
        if (target.rfind("udp:", 0) == 0) {
            FUdp = true;
            FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            // The four characters of "udp:" are skipped, so "udp:5000" gives port 5000, stored in
            // network byte order.
            peer.sin_port = htons(static_cast<std::uint16_t>(std::stoi(target.substr(4))));
            peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The whole wait goes into the microseconds field, which has to stay below 1000000, so
            // the timeout must be under one second.
            const timeval wait{0, UDP_RECEIVE_TIMEOUT_MS * 1000};
            // Connecting a datagram socket sends nothing but fixes the peer, so Transact can use
            // plain write and read for both kinds of link.
            if (FFd < 0 || connect(FFd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0 ||
                setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
                throw std::runtime_error("cannot reach " + target);
            return;
        }
        FFd = open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FFd < 0)
            throw std::runtime_error("cannot open " + target);
        termios tio{};
        tcgetattr(FFd, &tio);
        cfmakeraw(&tio);
        // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        // A read returns with the first bytes there, or with none after the response wait.
        tio.c_cc[VMIN] = 0;
        // VTIME counts tenths of a second, hence the division: a wait of 500 ms would give 5.
        tio.c_cc[VTIME] = RESPONSE_TIMEOUT_MS / 100;
        tcsetattr(FFd, TCSANOW, &tio);
        SetBaud(LINK_OPEN_BAUD);
    }
    ~TStopWait() { close(FFd); }
    TStopWait(const TStopWait &) = delete;
    TStopWait &operator=(const TStopWait &) = delete;

    bool Udp() const { return FUdp; }

    // Reads the current settings back first, so raw mode and the read timeout survive a change of
    // rate.
    void SetBaud(std::int32_t baud) {
        termios tio{};
        tcgetattr(FFd, &tio);
        cfsetspeed(&tio, Speed(baud));
        tcsetattr(FFd, TCSANOW, &tio);
    }

    // One request, its answer; the answer's payload. Throws when none comes.
    const std::uint8_t *Transact(std::uint16_t command, std::uint32_t address,
                                 const std::uint8_t *payload, std::size_t length) {
        std::uint8_t frame[FRAME_BUFFER_SIZE];
        const std::size_t n = BuildRequest(frame, command, address, payload, length, !FUdp);
        if (write(FFd, frame, n) != static_cast<ssize_t>(n))
            throw std::runtime_error("write failed");
        // Empties the gathering state, so bytes left from an earlier answer cannot be taken for
        // the start of this one.
        FRx.FRxCount = 0;
        FRx.FRxExpected = 0;
        for (;;) {
            const ssize_t got = read(FFd, FChunk, sizeof FChunk);
            // Zero means that VTIME ran out on a serial line; a UDP timeout comes back as a
            // negative result. Both give up at once, with no second try.
            if (got <= 0)
                throw std::runtime_error("Device not ack");
            if (FUdp) {
                // A datagram holds a whole answer, so nothing is gathered; one that is too short
                // or starts with another byte is dropped and the loop reads on.
                if (static_cast<std::size_t>(got) >= FRAME_HEADER_SIZE && FChunk[0] == FRAME_START)
                    return FChunk + FRAME_HEADER_SIZE;
            } else if (GatherChunk(FRx, FChunk, static_cast<std::size_t>(got))) {
                return FRx.FRxBuf + FRAME_HEADER_SIZE;
            }
        }
    }

private:
    int FFd = -1;
    bool FUdp = false;
    TRxState FRx;
    std::uint8_t FChunk[RX_BUFFER_SIZE];
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qx715-bench-stopwait IMAGE PTY|udp:PORT BAUD\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        if (!in || image.empty())
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        const auto baud = static_cast<std::int32_t>(std::stol(argv[3]));
        TStopWait link(argv[2]);
        const std::uint8_t *tag =
            link.Transact(CMD_TEST_DEVICE, 0, reinterpret_cast<const std::uint8_t *>(DEVICE_PROBE),
                          sizeof DEVICE_PROBE);
        if (std::memcmp(tag, DEVICE_TAG, sizeof DEVICE_TAG) != 0)
            throw std::runtime_error("not the instrument");
        if (!link.Udp() && baud != LINK_OPEN_BAUD) {
            // This request and its answer still travel at the opening rate; only after the answer
            // does this end switch.
            link.Transact(CMD_SET_BAUD, static_cast<std::uint32_t>(baud), nullptr, 0);
            link.SetBaud(baud);
        }
        link.Transact(CMD_ISP_CONTROL, ISP_PROGRAM, nullptr, 0);
        for (std::size_t at = 0; at < image.size(); at += BLOCK) {
            std::uint8_t block[BLOCK];
            // The last block is filled up with 0xFF: an image of 600 bytes goes out at 0, 256 and
            // 512, the last block holding 88 image bytes and 168 of fill.
            std::memset(block, 0xFF, BLOCK);
            std::memcpy(block, image.data() + at, std::min(BLOCK, image.size() - at));
            link.Transact(CMD_WRITE_PROGRAM, static_cast<std::uint32_t>(at), block, BLOCK);
        }
        link.Transact(CMD_ISP_CONTROL, ISP_END_PROGRAM, nullptr, 0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qx715-bench-stopwait: %s\n", e.what());
        return 1;
    }
    return 0;
}
