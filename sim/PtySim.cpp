// The simulated instrument's serial side on a pseudo-terminal.
#include "sim/PtySim.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace qx715::sim {

namespace {

// Ten bits a byte: start, eight data bits, stop.
TSimClock::duration ByteTime(std::int32_t baud) {
    // An unknown rate (0 or less) costs no line time, which also keeps the division below off
    // zero.
    if (baud <= 0)
        return TSimClock::duration::zero();
    // At 9600 baud this is 1,041,666 ns a byte. The dividend needs the 64-bit literal, as it does
    // not fit in 32 bits.
    return std::chrono::duration_cast<TSimClock::duration>(
        std::chrono::nanoseconds(10'000'000'000LL / baud));
}

// The B constants are codes that need not equal the rate, hence the table; a speed not listed
// gives 0.
std::int32_t SpeedToBaud(speed_t speed) {
    static const struct {
        speed_t FSpeed;
        std::int32_t FBaud;
    } table[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                 {B19200, 19200},   {B38400, 38400},   {B57600, 57600},  {B115200, 115200},
                 {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto &entry : table)
        if (entry.FSpeed == speed)
            return entry.FBaud;
    return 0;
}

// Leaves -1 behind, so closing the same end again does nothing; CloseEnds and the destructor rely
// on this.
void CloseFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

TPtySim::TPtySim(TSimDevice &device) : FDevice(device) {
    auto fail = [this](const char *what) {
        // Taken first, since the closes below may overwrite errno.
        const int error = errno;
        CloseFd(FSlave);
        CloseFd(FMaster);
        CloseFd(FWake[0]);
        CloseFd(FWake[1]);
        throw std::system_error(error, std::generic_category(), what);
    };
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0)
        fail("posix_openpt");
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0)
        fail("grantpt/unlockpt");
    char name[128];
    if (ptsname_r(FMaster, name, sizeof name) != 0)
        fail("ptsname");
    FPath = name;
    // Held open as long as the master: the tool closing its own end then causes no hang-up on the
    // master, and LineBaud can read the settings the tool makes.
    FSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlave < 0)
        fail("open pty slave");
    termios tio{};
    if (tcgetattr(FSlave, &tio) != 0)
        fail("tcgetattr");
    // Raw mode keeps the terminal layer from echoing, translating or holding back the binary
    // frames.
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    if (tcsetattr(FSlave, TCSANOW, &tio) != 0)
        fail("tcsetattr");
    // Without O_NONBLOCK a write to a full pty would block the loop; SendDue counts on a short
    // write or EAGAIN instead.
    if (fcntl(FMaster, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK) != 0)
        fail("fcntl");
    if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
        fail("pipe2");
    // Started last: the loop uses everything set up above, and fail never has a running thread to
    // join.
    FThread = std::thread(&TPtySim::Run, this);
}

TPtySim::~TPtySim() {
    const char quit = 'q';
    (void)!::write(FWake[1], &quit, 1);
    // The loop must have ended before the descriptors it polls are closed.
    FThread.join();
    CloseEnds();
    CloseFd(FWake[0]);
    CloseFd(FWake[1]);
}

// The descriptors and queues belong to the loop's thread. Another thread therefore asks through
// the pipe and waits until CloseEnds has run, while a call from the loop itself closes directly,
// as it would otherwise wait for itself forever.
void TPtySim::Unplug() {
    if (std::this_thread::get_id() == FThread.get_id()) {
        CloseEnds();
        return;
    }
    const char unplug = 'u';
    (void)!::write(FWake[1], &unplug, 1);
    std::unique_lock lock(FMutex);
    FClosed.wait(lock, [this] { return FUnplugged; });
}

void TPtySim::Run() {
    for (;;) {
        pollfd fds[2] = {{FWake[0], POLLIN, 0}, {FMaster, POLLIN, 0}};
        // Asked for only after a short write; a pty with room is always writable and would end
        // every wait at once.
        if (FWaitWritable)
            fds[1].events |= POLLOUT;
        // After an unplug the loop goes on with the pipe alone, so that the destructor's quit
        // still reaches it.
        const nfds_t count = FMaster >= 0 ? 2 : 1;

        // Sleep until the next byte is due across the line, or without end when none is.
        std::optional<TSimClock::time_point> next;
        if (!FRxQueue.empty())
            next = FRxQueue.front().FAt;
        // While the pty is full the front entry is already due; counting it would make the timeout
        // zero and the loop spin. POLLOUT ends the wait instead.
        if (!FTxQueue.empty() && !FWaitWritable)
            next = next ? std::min(*next, FTxQueue.front().FAt) : FTxQueue.front().FAt;
        if (!FLateQueue.empty())
            next = next ? std::min(*next, FLateQueue.front().FAt) : FLateQueue.front().FAt;
        timespec timeout{};
        if (next) {
            const auto wait = std::max(TSimClock::duration::zero(), *next - TSimClock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        if (ppoll(fds, count, next ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
            CloseEnds(); // a dead loop must not leave the tool's port looking alive
            return;
        }

        if (fds[0].revents & POLLIN) {
            char command;
            while (::read(FWake[0], &command, 1) == 1) {
                if (command == 'q')
                    return;
                CloseEnds();
            }
        }
        if (FMaster >= 0 && count == 2) {
            if (fds[1].revents & POLLOUT)
                FWaitWritable = false;
            if (fds[1].revents & POLLIN)
                Receive();
            else if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))
                CloseEnds(); // not expected while we hold the slave; never spin on it
        }
        const auto now = TSimClock::now();
        while (FMaster >= 0 && !FRxQueue.empty() && FRxQueue.front().FAt <= now) {
            // Moved out before the call, because Feed may unplug and so clear this queue.
            const TTimedBytes due = std::move(FRxQueue.front());
            FRxQueue.pop_front();
            Feed(due.FBytes.data(), due.FBytes.size());
        }
        SendDue();
    }
}

void TPtySim::Receive() {
    std::uint8_t buffer[4096];
    const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
    if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        CloseEnds();
        return;
    }
    const auto length = static_cast<std::size_t>(got);
    if (!FDevice.Options().Paced) {
        Feed(buffer, length);
        return;
    }
    // A byte reaches the device only once it would have crossed the line.
    const auto byteTime = ByteTime(FDevice.Baud());
    // Bytes line up behind those still crossing. At 9600 baud, 8 bytes read on an idle line arrive
    // from about 1.04 to 8.33 ms later; more read at 3 ms start crossing only at 8.33 ms.
    auto at = std::max(TSimClock::now(), FRxFree);
    for (std::size_t i = 0; i < length; ++i) {
        at += byteTime;
        FRxQueue.push_back({at, {buffer[i]}});
    }
    FRxFree = at;
}

void TPtySim::Feed(const std::uint8_t *bytes, std::size_t length) {
    // The rate is read anew for each feed, so a change made by the tool counts from the next bytes
    // on. Answers behind an unplug are dropped.
    for (const TSimAnswer &answer : FDevice.FeedSerial(bytes, length, LineBaud())) {
        if (answer.Unplug) {
            CloseEnds();
            return;
        }
        Schedule(answer);
    }
}

void TPtySim::Schedule(const TSimAnswer &answer) {
    std::vector<std::uint8_t> bytes = answer.Noise;
    bytes.insert(bytes.end(), answer.Frame.begin(), answer.Frame.end());
    if (bytes.empty())
        return;
    if (answer.Detached) {
        ScheduleDetached(bytes, answer.SendAt);
        // The repeat carries the frame alone, without the noise that went before the first copy.
        if (answer.RepeatAt)
            ScheduleDetached(answer.Frame, *answer.RepeatAt);
        return;
    }
    ScheduleBytes(std::move(bytes), answer.SendAt, answer.Baud);
    if (answer.RepeatAt)
        ScheduleBytes(answer.Frame, *answer.RepeatAt, answer.Baud);
}

void TPtySim::ScheduleBytes(std::vector<std::uint8_t> bytes, TSimClock::time_point sendAt,
                            std::int32_t baud) {
    const TSimOptions options = FDevice.Options();
    // One number for all bytes of this answer, by which ReleaseLate finds where the answer ends.
    const std::uint64_t frame = ++FFrames;
    auto at = std::max(sendAt, FTxFree);
    if (options.Paced) {
        const auto byteTime = ByteTime(baud);
        for (std::uint8_t byte : bytes) {
            at += byteTime;
            FTxQueue.push_back({at, {byte}, frame});
        }
    } else if (options.OneByteChunks) {
        for (std::uint8_t byte : bytes) {
            FTxQueue.push_back({at, {byte}, frame});
            at += SIM_CHUNK_GAP;
        }
    } else {
        FTxQueue.push_back({at, std::move(bytes), frame});
    }
    FTxFree = at;
}

void TPtySim::ScheduleDetached(std::vector<std::uint8_t> bytes, TSimClock::time_point sendAt) {
    // Keeps the queue sorted by due time, equal times in order of arrival, as its readers look
    // only at the front. FTxFree stays as it is, so a detached answer delays no other.
    const auto it = std::find_if(FLateQueue.begin(), FLateQueue.end(),
                                 [&](const TTimedBytes &entry) { return entry.FAt > sendAt; });
    FLateQueue.insert(it, TTimedBytes{sendAt, std::move(bytes), ++FFrames});
}

void TPtySim::ReleaseLate(TSimClock::time_point now) {
    // A late answer goes out whole when due, between the other answers: after the one on the
    // line then, without moving those behind it.
    while (!FLateQueue.empty() && FLateQueue.front().FAt <= now) {
        TTimedBytes late = std::move(FLateQueue.front());
        FLateQueue.pop_front();
        late.FAt = now;
        auto it = FTxQueue.begin();
        // With frames 7, 7, 8 queued and 7 last sent, the late answer lands between 7 and 8 and
        // splits neither.
        while (it != FTxQueue.end() && it->FFrame == FLastSentFrame)
            ++it;
        FTxQueue.insert(it, std::move(late));
    }
}

void TPtySim::SendDue() {
    const bool oneByte = FDevice.Options().OneByteChunks;
    const auto now = TSimClock::now();
    ReleaseLate(now);
    while (FMaster >= 0 && !FWaitWritable && !FTxQueue.empty() && FTxQueue.front().FAt <= now) {
        std::vector<std::uint8_t> out;
        // Everything due goes out in one write, or a single entry per write when chunks are to
        // stay apart.
        do {
            out.insert(out.end(), FTxQueue.front().FBytes.begin(), FTxQueue.front().FBytes.end());
            FLastSentFrame = FTxQueue.front().FFrame;
            FTxQueue.pop_front();
        } while (!oneByte && !FTxQueue.empty() && FTxQueue.front().FAt <= now);
        ssize_t written = ::write(FMaster, out.data(), out.size());
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            CloseEnds();
            return;
        }
        written = std::max<ssize_t>(written, 0);
        // If 60 of 100 bytes were taken, the other 40 return to the front, ahead of all later
        // entries. EAGAIN and EINTR count as 0 taken, so the whole block returns.
        if (static_cast<std::size_t>(written) < out.size()) {
            // The tool is not reading: keep the rest and wait until the pty takes more.
            FTxQueue.push_front({now, {out.begin() + written, out.end()}, FLastSentFrame});
            FWaitWritable = true;
        }
    }
}

// May run more than once. The flag is set only after both ends are closed, so Unplug returns to a
// port that is really gone.
void TPtySim::CloseEnds() {
    CloseFd(FMaster);
    CloseFd(FSlave);
    FRxQueue.clear();
    FTxQueue.clear();
    FLateQueue.clear();
    FWaitWritable = false;
    {
        // Set under the mutex, so a waiter cannot miss the notification between its test and its
        // sleep.
        std::lock_guard lock(FMutex);
        FUnplugged = true;
    }
    FClosed.notify_all();
}

// The settings belong to the terminal, not to one descriptor, so our slave end shows the rate the
// tool set. Gives 0 once unplugged or for an unlisted speed.
std::int32_t TPtySim::LineBaud() const {
    termios tio{};
    if (FSlave < 0 || tcgetattr(FSlave, &tio) != 0)
        return 0;
    return SpeedToBaud(cfgetospeed(&tio));
}

} // namespace qx715::sim
