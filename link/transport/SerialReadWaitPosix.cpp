// The serial reader's wait inside a blocking read, woken by a signal.
#include "link/transport/SerialReadWait.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qx715 {

namespace {

using std::chrono::milliseconds;

// Ignored unless handled, so a kick that finds no handler harms nothing. Nothing of ours uses
// urgent socket data, the signal's other meaning.
constexpr int KICK_SIGNAL = SIGURG;
// One tenth of a second: a wait with nothing coming costs a read a slice; the line's read
// settings are set once an opening.
constexpr int SLICE_TENTHS = 1;
constexpr milliseconds SLICE{100 * SLICE_TENTHS};
// The line's timer counts in ticks of the system's clock: a slice may end that much early or
// late.
constexpr milliseconds SLICE_SLACK{20};

void Kicked(int) {}

// Whether the kick reaches a blocked read: our handler, installed without SA_RESTART, unless
// someone else in this process handles the signal already.
bool KickInstalled() {
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(KICK_SIGNAL, nullptr, &current) != 0 ||
            (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN))
            return;
        struct sigaction kicked {};
        kicked.sa_handler = Kicked;
        sigemptyset(&kicked.sa_mask);
        installed = sigaction(KICK_SIGNAL, &kicked, nullptr) == 0;
    });
    return installed;
}

// A thread made by someone who blocks signals would never see the kick.
void UnblockKick() {
    thread_local bool unblocked = false;
    if (unblocked)
        return;
    sigset_t kick;
    sigemptyset(&kick);
    sigaddset(&kick, KICK_SIGNAL);
    unblocked = pthread_sigmask(SIG_UNBLOCK, &kick, nullptr) == 0;
}

bool SetReadSettings(int fd, cc_t min, cc_t time) {
    termios line{};
    // A line that gathers whole lines knows no slices: a read there would wait for the kick.
    if (tcgetattr(fd, &line) != 0 || (line.c_lflag & ICANON) != 0)
        return false;
    line.c_cc[VMIN] = min;
    line.c_cc[VTIME] = time;
    return tcsetattr(fd, TCSANOW, &line) == 0;
}

} // namespace

void TSerialReadWait::Open(int fd) {
    Close();
    if (!KickInstalled())
        return;
    // A second opening of the same device, blocking, beside the first that never blocks. The
    // port's exclusive flag would refuse it: cleared for that moment.
    (void)ioctl(fd, TIOCNXCL);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int second = ::open(self.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    (void)ioctl(fd, TIOCEXCL);
    if (second < 0)
        return;
    // A read then ends at the first byte or after a slice without any.
    if (!SetReadSettings(second, 0, SLICE_TENTHS)) {
        ::close(second);
        return;
    }
    FFd = second;
}

void TSerialReadWait::Close() {
    if (FFd < 0)
        return;
    // As the port was opened: a later user of the device that sets nothing reads as before.
    (void)SetReadSettings(FFd, 1, 0);
    ::close(FFd);
    FFd = -1;
}

bool TSerialReadWait::Fits(TLinkClock::duration left) {
    return left >= SLICE + SLICE_SLACK;
}

TSerialReadWait::TRead TSerialReadWait::Read(std::uint8_t *buffer, std::size_t size,
                                             std::size_t &count, TLinkClock::time_point started) {
    UnblockKick();
    count = 0;
    const ssize_t n = ::read(FFd, buffer, size);
    if (n > 0) {
        count = static_cast<std::size_t>(n);
        return TRead::rdBytes;
    }
    if (n == 0)
        return TLinkClock::now() - started < SLICE - SLICE_SLACK ? TRead::rdQuiet
                                                                 : TRead::rdSliceEnded;
    if (errno == EINTR)
        return TRead::rdInterrupted;
    return errno == EAGAIN ? TRead::rdSliceEnded : TRead::rdFailed;
}

void TSerialReadWait::Kick(pthread_t reader) {
    (void)pthread_kill(reader, KICK_SIGNAL);
}

} // namespace qx715
