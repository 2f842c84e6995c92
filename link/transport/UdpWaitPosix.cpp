// POSIX side of the UDP client's waits: a receive that waits itself, with the socket's receive
// time-out a little short of the deadline; ppoll over the socket and a pipe for the rest.
#include "link/transport/UdpWait.h"

#include <asio/error.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace qx715 {

namespace {

// Lets a thread sleep on a socket and a pipe together, so that another thread can end the wait by
// writing a byte. Wait leaves that byte in the pipe, so the wake-up holds for later waits until
// Clear drains it.
int Fd(TNativeSocket socket) {
    // By way of the signed type NO_SOCKET becomes -1.
    return static_cast<int>(static_cast<std::intptr_t>(socket));
}

} // namespace

TUdpWait::TUdpWait() {
    int ends[2];
    // Non-blocking ends let Clear stop at an empty pipe and keep Wake from hanging on a full one.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    FWake[0] = static_cast<TNativeSocket>(ends[0]);
    FWake[1] = static_cast<TNativeSocket>(ends[1]);
}

TUdpWait::~TUdpWait() {
    ::close(Fd(FWake[0]));
    ::close(Fd(FWake[1]));
}

TUdpWait::TReady TUdpWait::Wait(TNativeSocket socket, TLinkClock::time_point deadline) {
    pollfd fds[2] = {{Fd(FWake[0]), POLLIN, 0}, {Fd(socket), POLLIN, 0}};
    const nfds_t count = socket == NO_SOCKET ? 1 : 2;
    for (;;) {
        const auto left = std::max(TLinkClock::duration::zero(), deadline - TLinkClock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        const int ready = ppoll(fds, count, &timeout, nullptr);
        if (ready > 0)
            break;
        if (ready == 0 || errno != EINTR)
            return TReady::urTimedOut;
    }
    if (fds[0].revents != 0)
        return TReady::urWoken;
    return TReady::urReadable;
}

TUdpWait::TReady TUdpWait::Receive(TNativeSocket socket, std::uint8_t *buffer, std::size_t size,
                                   TLinkClock::time_point deadline, std::ptrdiff_t &got,
                                   std::error_code &ec) {
    using std::chrono::milliseconds;
    // The system may round a receive time-out up by a tick of its clock: the slice ends this
    // much before the deadline, and ppoll waits out the rest to the nanosecond.
    constexpr milliseconds SLICE_MARGIN{10};
    got = -1;
    ec.clear();
    if (socket != NO_SOCKET && deadline <= TLinkClock::now()) {
        // Only a look, in one call.
        got = ReceiveNow(socket, buffer, size, ec);
        return got < 0 && !ec ? TReady::urTimedOut : TReady::urReadable;
    }
    for (;;) {
        const auto left = deadline - TLinkClock::now();
        const long long sliceMs =
            std::chrono::floor<milliseconds>(left - SLICE_MARGIN).count() / 10 * 10;
        if (socket == NO_SOCKET || sliceMs < 10)
            break;
        // An answer then costs one call, where a wait and a receive cost two. A cancel shuts
        // the socket's receiving side (Stop), which ends this receive at once.
        if (sliceMs != FSliceMs) {
            const timeval timeout{static_cast<time_t>(sliceMs / 1000),
                                  static_cast<suseconds_t>(sliceMs % 1000 * 1000)};
            if (setsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
                ec = asio::error_code(errno, asio::error::get_system_category());
                return TReady::urReadable;
            }
            FSliceMs = sliceMs;
        }
        const ssize_t n = ::recv(Fd(socket), buffer, size, 0);
        if (n >= 0) {
            got = n;
            return TReady::urReadable;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = asio::error_code(errno, asio::error::get_system_category());
            return TReady::urReadable;
        }
    }
    const TReady ready = Wait(socket, deadline);
    if (ready == TReady::urReadable)
        got = ReceiveNow(socket, buffer, size, ec);
    return ready;
}

void TUdpWait::Stop(TNativeSocket socket) {
    if (socket != NO_SOCKET)
        (void)::shutdown(Fd(socket), SHUT_RD);
    Wake();
}

void TUdpWait::Wake() {
    const char wake = 'w';
    // A full pipe already wakes every waiter.
    (void)!::write(Fd(FWake[1]), &wake, 1);
}

void TUdpWait::Clear() {
    FSliceMs = 0;
    char drained[16];
    while (::read(Fd(FWake[0]), drained, sizeof drained) > 0) {
    }
}

std::ptrdiff_t ReceiveNow(TNativeSocket socket, std::uint8_t *buffer, std::size_t size,
                          std::error_code &ec) {
    ec.clear();
    for (;;) {
        const ssize_t got = ::recv(Fd(socket), buffer, size, MSG_DONTWAIT);
        // Zero is a valid result, an empty datagram, so "none" has to be -1.
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            ec = asio::error_code(errno, asio::error::get_system_category());
        return -1;
    }
}

} // namespace qx715
