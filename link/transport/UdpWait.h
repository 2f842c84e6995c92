// The UDP client's socket calls where the platforms differ: the wait for a datagram or a
// wake-up from another thread, and a receive that never blocks. UdpWaitPosix.cpp (the receive
// waits itself and a shut-down socket wakes it; the last stretch in ppoll beside a pipe, to the
// nanosecond), UdpWaitWin.cpp (WSAPoll and a loopback socket, to the millisecond).
#pragma once

#include "link/transport/LinkTime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace qx715 {

// A socket as the system knows it: a descriptor on POSIX, a SOCKET on Windows.
using TNativeSocket = std::uintptr_t;
// No socket (-1 on POSIX, INVALID_SOCKET on Windows).
constexpr TNativeSocket NO_SOCKET = ~TNativeSocket{0};

class TUdpWait {
public:
    // Throws std::system_error when the wake-up cannot be made.
    TUdpWait();
    ~TUdpWait();
    TUdpWait(const TUdpWait &) = delete;
    TUdpWait &operator=(const TUdpWait &) = delete;

    enum class TReady {
        urReadable, // a datagram, or an error, waits on the socket
        urWoken,    // Wake was called
        urTimedOut,
    };
    // Waits until socket has something to read, Wake has been called or deadline has passed.
    // With NO_SOCKET only a wake-up ends the wait early. A deadline already passed only looks.
    // One waiter at a time.
    TReady Wait(TNativeSocket socket, TLinkClock::time_point deadline);
    // Takes one datagram from socket into buffer, waiting for it until deadline; a deadline
    // already passed only looks. Returns urReadable with its length in got (size when it was
    // longer; 0 for an empty one, or once the socket is stopped; -1 when there was nothing
    // after all, or an error, which ec then holds), urWoken after Wake, or urTimedOut.
    // On POSIX an answer costs this one call, as the receive itself waits: Wake alone does
    // not end that part of the wait, Stop does. One receiver at a time.
    TReady Receive(TNativeSocket socket, std::uint8_t *buffer, std::size_t size,
                   TLinkClock::time_point deadline, std::ptrdiff_t &got, std::error_code &ec);
    // From any thread: a wait in ppoll or WSAPoll, in progress or later, ends at once, until
    // Clear.
    void Wake();
    // From any thread: Wake, and every receive on socket ends at once, now and for good (its
    // receiving side is shut).
    void Stop(TNativeSocket socket);
    // Also forgets what it set on a socket: called when a new socket comes into use.
    void Clear();

private:
    // POSIX: the pipe's read and write ends; Windows: the loopback socket, in [0].
    TNativeSocket FWake[2] = {NO_SOCKET, NO_SOCKET};
    // POSIX: the receive time-out last set on the socket in use, in ms; 0 while none is.
    long long FSliceMs = 0;
};

// Takes one datagram that waits on socket into buffer without blocking. Returns its length,
// which is size when the datagram was longer; -1 when none waits or on an error, which ec
// then holds.
std::ptrdiff_t ReceiveNow(TNativeSocket socket, std::uint8_t *buffer, std::size_t size,
                          std::error_code &ec);

} // namespace qx715
