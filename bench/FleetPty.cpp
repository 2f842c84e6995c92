// The bench's fleet of paced instruments, one thread for all.
#include "FleetPty.h"

#include "BenchImage.h"
#include "link/protocol/CommTypes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace qx715::bench {

namespace {

// Ten bits a byte: start, eight data bits, stop.
TFleetClock::duration LineTime(std::size_t bytes, std::int32_t baud) {
    // Multiplying before dividing keeps the fraction of a byte's time: 12 bytes at 115200 baud
    // give 1,041,666 ns. A rate of zero or less gives no line time instead of a division by zero.
    return std::chrono::nanoseconds(
        baud > 0 ? static_cast<long long>(bytes) * 10'000'000'000LL / baud : 0);
}

long long Ns(TFleetClock::duration d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

[[noreturn]] void Fail(const char *what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

TFleet::TFleet(int count) {
    for (int i = 0; i < count; ++i) {
        auto in = std::make_unique<TInstrument>();
        // Non-blocking, since one thread serves all the instruments and must not hang in a read or
        // write for one of them.
        in->Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        char name[128];
        if (in->Master < 0 || grantpt(in->Master) != 0 || unlockpt(in->Master) != 0 ||
            ptsname_r(in->Master, name, sizeof name) != 0)
            Fail("pseudo-terminal");
        in->Path = name;
        // Our own slave descriptor: the master sees no hang-up while the tool reopens the port.
        in->Slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (in->Slave < 0 || tcgetattr(in->Slave, &tio) != 0)
            Fail("pty slave");
        // Without raw mode the terminal would echo each answer back to the master as if the tool
        // had sent it, and would translate control bytes.
        cfmakeraw(&tio);
        if (tcsetattr(in->Slave, TCSANOW, &tio) != 0)
            Fail("tcsetattr");
        // The hook keeps a plain pointer. It stays good when FInstruments grows, because the
        // vector moves the unique_ptr and not the instrument.
        TInstrument *self = in.get();
        in->Device.SetOnRequest(
            [self](const sim::TSimRequest &request) { self->LastCommand = request.Command; });
        FInstruments.push_back(std::move(in));
    }
}

TFleet::~TFleet() {
    for (auto &in : FInstruments) {
        in->Device.SetOnRequest(nullptr);
        ::close(in->Master);
        ::close(in->Slave);
    }
}

std::vector<std::string> TFleet::Paths() const {
    std::vector<std::string> paths;
    for (const auto &in : FInstruments)
        paths.push_back(in->Path);
    return paths;
}

// Feeds one read to the device and queues the answers in Due without writing them. Bytes beyond
// 4096 stay readable, so the next ppoll returns at once.
void TFleet::Read(TInstrument &in, TFleetClock::time_point now) {
    std::uint8_t bytes[4096];
    const ssize_t n = ::read(in.Master, bytes, sizeof bytes);
    if (n <= 0)
        return;
    if (in.RequestBytes == 0)
        in.RequestStart = now;
    in.RequestBytes += static_cast<std::size_t>(n);
    // The request hook sets this during the feed; clearing it first keeps an earlier request's
    // command from marking these answers as blocks.
    in.LastCommand = 0;
    for (sim::TSimAnswer &answer : in.Device.FeedSerial(bytes, static_cast<std::size_t>(n))) {
        const bool block = in.LastCommand == CMD_WRITE_PROGRAM;
        if (block && !in.SawBlock) {
            in.SawBlock = true;
            in.FirstBlock = in.RequestStart;
        }
        // The request took its line time to come in, and the answer takes its own to go out,
        // behind whatever answer is still on the line.
        const auto requestEnd =
            std::max(now, in.RequestStart + LineTime(in.RequestBytes, answer.Baud));
        // At 115200 baud, 1152 request bytes read at 0 ms take 100 ms to cross. With the line free
        // and SendAt earlier, a 12-byte answer starts at 100 ms and is due at about 101 ms.
        const auto start = std::max({requestEnd, in.LineFree, answer.SendAt});
        std::vector<std::uint8_t> out = std::move(answer.Noise);
        out.insert(out.end(), answer.Frame.begin(), answer.Frame.end());
        // The next answer starts no earlier than this, so Due stays sorted by time and Serve and
        // WriteDue need only look at its front.
        in.LineFree = start + LineTime(out.size(), answer.Baud);
        in.Due.push_back({std::move(out), in.LineFree, block});
        // Only an answer resets the count, so a request arriving in pieces keeps its first start
        // time and its full length.
        in.RequestBytes = 0;
    }
}

void TFleet::WriteDue(TInstrument &in, TFleetClock::time_point now) {
    while (!in.Due.empty() && in.Due.front().At <= now) {
        const TDue &due = in.Due.front();
        // Twelve to a few dozen bytes: a pseudo-terminal takes them whole.
        (void)!::write(in.Master, due.Bytes.data(), due.Bytes.size());
        in.Stats.LateMaxNs = std::max(in.Stats.LateMaxNs, Ns(now - due.At));
        if (due.Block) {
            ++in.Stats.Blocks;
            in.LastBlockAnswer = TFleetClock::now();
        }
        in.Due.pop_front();
    }
}

bool TFleet::Serve(int commandFd) {
    std::vector<pollfd> fds(FInstruments.size() + 1);
    for (;;) {
        TFleetClock::time_point next = TFleetClock::time_point::max();
        for (std::size_t i = 0; i < FInstruments.size(); ++i) {
            fds[i] = {FInstruments[i]->Master, POLLIN, 0};
            if (!FInstruments[i]->Due.empty())
                next = std::min(next, FInstruments[i]->Due.front().At);
        }
        fds.back() = {commandFd, POLLIN, 0};
        timespec timeout{};
        timespec *wait = nullptr;
        if (next != TFleetClock::time_point::max()) {
            // An answer already overdue gives zero and not a negative time, which ppoll would
            // reject. With nothing due, wait stays null and ppoll sleeps until a descriptor is
            // ready.
            const long long ns = std::max(0LL, Ns(next - TFleetClock::now()));
            timeout = {static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
            wait = &timeout;
        }
        if (ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR)
            Fail("ppoll");
        ++FWakeUps;
        const auto now = TFleetClock::now();
        for (std::size_t i = 0; i < FInstruments.size(); ++i) {
            if ((fds[i].revents & POLLIN) != 0)
                Read(*FInstruments[i], now);
            WriteDue(*FInstruments[i], now);
        }
        // The command's bytes are left for the caller, who must read them before calling again, or
        // Serve would return after one turn. A last line on a closed pipe still counts as a
        // command, since POLLIN is set beside the hang-up.
        if (fds.back().revents != 0)
            return (fds.back().revents & POLLIN) != 0;
    }
}

std::vector<TFleetStats> TFleet::Take() {
    std::vector<TFleetStats> all;
    for (auto &in : FInstruments) {
        TFleetStats s = in->Stats;
        s.PhaseNs = in->SawBlock ? Ns(in->LastBlockAnswer - in->FirstBlock) : 0;
        const std::vector<std::uint8_t> program = in->Device.ProgramMemory();
        s.ProgramSize = program.size();
        s.ProgramHash = HashBytes(program.data(), program.size());
        all.push_back(s);
        // Comes after the program memory has been read for the hash. Answers still queued are
        // dropped below, so none from the old run is written or counted in the next.
        in->Device.Reset();
        in->Due.clear();
        in->Stats = {};
        in->SawBlock = false;
        in->RequestBytes = 0;
        in->LineFree = {};
    }
    return all;
}

} // namespace qx715::bench
