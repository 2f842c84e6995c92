// POSIX side of the UDP client's waits: ppoll over the socket and a pipe.
#include "link/transport/UdpWait.h"

#include <asio/error.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx715 {

namespace {

int Fd(TNativeSocket socket) {
    return static_cast<int>(static_cast<std::intptr_t>(socket));
}

} // namespace

TUdpWait::TUdpWait() {
    int ends[2];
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

void TUdpWait::Wake() {
    const char wake = 'w';
    // A full pipe already wakes every waiter.
    (void)!::write(Fd(FWake[1]), &wake, 1);
}

void TUdpWait::Clear() {
    char drained[16];
    while (::read(Fd(FWake[0]), drained, sizeof drained) > 0) {
    }
}

std::ptrdiff_t ReceiveNow(TNativeSocket socket, std::uint8_t *buffer, std::size_t size,
                          std::error_code &ec) {
    ec.clear();
    for (;;) {
        const ssize_t got = ::recv(Fd(socket), buffer, size, MSG_DONTWAIT);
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
