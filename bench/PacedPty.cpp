// The bench's line-paced instrument on a pseudo-terminal.
#include "PacedPty.h"

#include "link/protocol/CommTypes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace qx715::bench {

namespace {

// Sleeping ends this long before a due time; the rest is spun, since a sleep's wake-up is
// tens of microseconds late and a byte at 115200 baud lasts 87.
constexpr std::chrono::microseconds SPIN_PART{150};

// Ten bits a byte: start, eight data bits, stop.
TBenchClock::duration ByteTime(std::int32_t baud) {
    return std::chrono::duration_cast<TBenchClock::duration>(
        std::chrono::nanoseconds(baud > 0 ? 10'000'000'000LL / baud : 0));
}

std::int64_t Ns(TBenchClock::duration d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

void SleepUntil(TBenchClock::time_point at) {
    // steady_clock is CLOCK_MONOTONIC on Linux.
    const std::int64_t ns = Ns(at.time_since_epoch());
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

[[noreturn]] void Fail(const char *what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

TPacedPty::TPacedPty(sim::TSimDevice &device, const TPacedOptions &options)
    : FDevice(device), FOptions(options) {
    // A spinning instrument would take the processor the tool needs on a small machine.
    FSpin = std::thread::hardware_concurrency() >= 4;
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0)
        Fail("posix_openpt");
    char name[128];
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 || ptsname_r(FMaster, name, sizeof name))
        Fail("grantpt");
    FPath = name;
    FSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlave < 0)
        Fail("open pty slave");
    termios tio{};
    if (tcgetattr(FSlave, &tio) != 0)
        Fail("tcgetattr");
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    if (tcsetattr(FSlave, TCSANOW, &tio) != 0)
        Fail("tcsetattr");
    if (fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK) != 0)
        Fail("fcntl");
    FDevice.SetOnRequest([this](const sim::TSimRequest &request) {
        FLastCommand = request.Command;
        FRequestDone = true;
    });
}

TPacedPty::~TPacedPty() {
    FDevice.SetOnRequest(nullptr);
    ::close(FMaster);
    ::close(FSlave);
}

void TPacedPty::Run(int stopFd) {
    while (WaitReadable(stopFd))
        ReadRequestBytes();
}

bool TPacedPty::WaitReadable(int stopFd) {
    // No busy reading here: a pseudo-terminal's bytes are moved by a kernel worker, which a
    // spinning reader on its processor would hold up by milliseconds.
    pollfd fds[2] = {{FMaster, POLLIN, 0}, {stopFd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0)
        if (errno != EINTR)
            Fail("poll");
    return (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0;
}

void TPacedPty::ReadRequestBytes() {
    std::uint8_t buffer[4096];
    const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
    const auto now = TBenchClock::now();
    if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR || errno == EIO))
            return; // EIO: the tool has closed its side for a moment
        Fail("read pty");
    }
    const auto length = static_cast<std::size_t>(got);
    if (!FGathering) {
        FGathering = true;
        FFirstByteAt = now;
    }
    // The request's last byte reaches the instrument once every byte has crossed the line.
    auto arrived = now;
    if (FOptions.Paced) {
        arrived = std::max(now, FLineFree) + ByteTime(FDevice.Baud()) * static_cast<int>(length);
        FLineFree = arrived;
    }
    FRequestDone = false;
    const std::vector<sim::TSimAnswer> answers = FDevice.FeedSerial(buffer, length);
    if (FRequestDone) {
        FGathering = false;
        if (FLastCommand == CMD_WRITE_PROGRAM) {
            if (FStats.Blocks == 0)
                FFirstBlockAt = FFirstByteAt;
            else if (FHaveAnswerEnd && FAnswerCommand == CMD_WRITE_PROGRAM)
                FStats.TurnaroundNs.push_back(Ns(FFirstByteAt - FAnswerEnd));
        }
    }
    for (const sim::TSimAnswer &answer : answers)
        Answer(answer, std::max(arrived, answer.SendAt));
}

void TPacedPty::Answer(const sim::TSimAnswer &answer, TBenchClock::time_point start) {
    std::vector<std::uint8_t> bytes = answer.Noise;
    bytes.insert(bytes.end(), answer.Frame.begin(), answer.Frame.end());
    if (bytes.empty())
        return;
    if (FOptions.Paced) {
        const auto byteTime = ByteTime(answer.Baud);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            WriteAt(&bytes[i], 1, start + byteTime * static_cast<int>(i + 1));
    } else {
        WriteAt(bytes.data(), bytes.size(), start);
    }
    FAnswerEnd = TBenchClock::now();
    FHaveAnswerEnd = true;
    FAnswerCommand = FLastCommand;
    if (FLastCommand == CMD_WRITE_PROGRAM) {
        ++FStats.Blocks;
        FStats.SpanNs = Ns(FAnswerEnd - FFirstBlockAt);
        FStats.Baud = answer.Baud;
    }
}

void TPacedPty::WriteAt(const std::uint8_t *bytes, std::size_t length,
                        TBenchClock::time_point due) {
    const auto spinPart = FSpin ? TBenchClock::duration(SPIN_PART) : TBenchClock::duration::zero();
    if (due - TBenchClock::now() > spinPart)
        SleepUntil(due - spinPart);
    while (TBenchClock::now() < due) {
    }
    while (length > 0) {
        const ssize_t n = ::write(FMaster, bytes, length);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR)
                Fail("write pty");
            pollfd out{FMaster, POLLOUT, 0};
            (void)poll(&out, 1, 10);
            continue;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    if (FOptions.Paced)
        FStats.LatenessNs.push_back(Ns(TBenchClock::now() - due));
}

TPacedStats TPacedPty::Stats() const {
    TPacedStats stats = FStats;
    const std::vector<std::uint8_t> program = FDevice.ProgramMemory();
    stats.ProgramHash = HashBytes(program.data(), program.size());
    stats.ProgramSize = program.size();
    return stats;
}

} // namespace qx715::bench
