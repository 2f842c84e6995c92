// The POSIX serial reader's wait inside the read itself, so that an answer costs one call where
// a wait and a read cost two: a second, blocking descriptor of the open port, whose read ends
// when bytes come, when its slice of time has passed (the line's VTIME: a tenth of a second),
// or at once when the reading thread is kicked with a signal (SIGURG). The last stretch before a
// deadline is the caller's to wait precisely (ppoll).
#pragma once

#include "link/transport/LinkTime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace qx715 {

class TSerialReadWait {
public:
    TSerialReadWait() = default;
    ~TSerialReadWait() { Close(); }
    TSerialReadWait(const TSerialReadWait &) = delete;
    TSerialReadWait &operator=(const TSerialReadWait &) = delete;

    // Opens the second descriptor of the port open on fd. Without it (the system refuses a
    // second opening, or the kick's signal is taken by someone else in this process) Usable
    // stays false and the caller waits as before.
    void Open(int fd);
    // Puts the line's read settings back as the port was opened (VMIN 1, VTIME 0) and closes.
    void Close();
    bool Usable() const { return FFd >= 0; }

    // Whether a wait with left to go has room for a whole slice; else the caller waits the
    // rest itself.
    static bool Fits(TLinkClock::duration left);
    enum class TRead {
        rdBytes,       // count bytes were read
        rdSliceEnded,  // the slice passed without a byte
        rdInterrupted, // a signal, maybe the kick: the caller looks why
        rdQuiet,       // a zero read well before its slice: maybe the device went away
        rdFailed,      // the descriptor failed (the device went away)
    };
    // Without the lock; one reader at a time. started: the time just before the call, which
    // tells a slice that ended from a quiet read.
    TRead Read(std::uint8_t *buffer, std::size_t size, std::size_t &count,
               TLinkClock::time_point started);

    // From any thread: a Read in progress on reader ends with rdInterrupted. Repeat until the
    // reader has left: a kick that comes just before the read starts is not seen by it.
    static void Kick(pthread_t reader);

private:
    int FFd = -1;
};

} // namespace qx715
