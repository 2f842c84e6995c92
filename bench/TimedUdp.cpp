// The bench instrument's UDP side.
#include "TimedUdp.h"

#include "link/protocol/Frame.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace qx715::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Puts a simulated instrument behind a loopback UDP socket and times its client. The thread in Run
// receives a datagram, feeds it to the device, sends the answer back and updates the statistics
// under the lock that Stats also takes. Stop raises the flag and joins the thread; the destructor
// does this before it closes the socket the thread reads from.
std::int64_t Ns(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

} // namespace

TTimedUdp::TTimedUdp(sim::TSimDevice &device) : FDevice(device) {
    FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    // The port stays zero here, which lets the system pick a free one; getsockname below then
    // fills it in.
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    // A blocking receive that looks at the stop flag now and then: no poll before each
    // datagram, so the instrument adds no system call of its own to a turnaround.
    const timeval wake{0, 50'000};
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        getsockname(FFd, reinterpret_cast<sockaddr *>(&local), &size) != 0 ||
        setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake) != 0) {
        if (FFd >= 0)
            close(FFd);
        throw std::runtime_error("cannot bind the UDP side: " + std::to_string(errno));
    }
    FPort = ntohs(local.sin_port);
    // Started last, because Run uses the socket at once.
    FThread = std::thread([this] { Run(); });
}

TTimedUdp::~TTimedUdp() {
    Stop();
    close(FFd);
}

// The joinable test lets the destructor follow an explicit Stop. The join can take until the
// current receive times out, up to 50 ms.
void TTimedUdp::Stop() {
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

TUdpStats TTimedUdp::Stats() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FStats;
}

void TTimedUdp::Run() {
    std::vector<std::uint8_t> buffer(65536);
    Clock::time_point firstBlock{}, answerSent{};
    bool lastWasBlock = false;
    while (!FStop) {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t got = recvfrom(FFd, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr *>(&sender), &senderSize);
        // Taken before the lock and the device's work, so neither counts as the client's time.
        const auto now = Clock::now();
        if (got < 0)
            continue; // the stop flag's turn, or a signal
        const auto length = static_cast<std::size_t>(got);
        const bool block =
            length >= FRAME_HEADER_SIZE && GetLe16(buffer.data() + 2) == CMD_WRITE_PROGRAM;
        std::lock_guard<std::mutex> lock(FLock);
        // Until one block has been answered, each new block restarts the span. A turnaround counts
        // only when the datagram just before was an answered block.
        if (block && FStats.Blocks == 0)
            firstBlock = now;
        else if (block && lastWasBlock)
            FStats.TurnaroundNs.push_back(Ns(now - answerSent));
        const std::optional<sim::TSimAnswer> answer = FDevice.FeedDatagram(buffer.data(), length);
        // Cleared before the answer is known, so a block left unanswered breaks the chain.
        lastWasBlock = false;
        if (!answer || answer->Unplug || answer->Frame.empty())
            continue;
        if (answer->SendAt > Clock::now())
            std::this_thread::sleep_until(answer->SendAt);
        (void)sendto(FFd, answer->Frame.data(), answer->Frame.size(), 0,
                     reinterpret_cast<sockaddr *>(&sender), senderSize);
        answerSent = Clock::now();
        lastWasBlock = block;
        if (block) {
            ++FStats.Blocks;
            FStats.SpanNs = Ns(answerSent - firstBlock);
        }
    }
}

} // namespace qx715::bench
