// Windows side of the UDP client's waits: WSAPoll over the socket and a loopback socket that a
// wake-up sends a byte to (WSAPoll waits on sockets only).
#include "link/transport/UdpWait.h"

#include <asio/error.hpp>

#include <winsock2.h>

#include <algorithm>

namespace qx715 {

namespace {

SOCKET Sock(TNativeSocket socket) {
    return static_cast<SOCKET>(socket);
}

std::system_error LastError(const char *what) {
    return std::system_error(WSAGetLastError(), asio::error::get_system_category(), what);
}

// POLLRDNORM is the only read event WSAPoll takes.
bool Readable(SOCKET socket, int timeoutMs) {
    WSAPOLLFD fd{socket, POLLRDNORM, 0};
    return WSAPoll(&fd, 1, timeoutMs) > 0;
}

} // namespace

TUdpWait::TUdpWait() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::system_error(WSAGetLastError(), asio::error::get_system_category(),
                                "WSAStartup");
    const SOCKET wake = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof self;
    u_long nonBlocking = 1;
    if (wake == INVALID_SOCKET || ::bind(wake, reinterpret_cast<sockaddr *>(&self), size) != 0 ||
        ::getsockname(wake, reinterpret_cast<sockaddr *>(&self), &size) != 0 ||
        ::connect(wake, reinterpret_cast<sockaddr *>(&self), size) != 0 ||
        ioctlsocket(wake, FIONBIO, &nonBlocking) != 0) {
        const std::system_error error = LastError("wake-up socket");
        if (wake != INVALID_SOCKET)
            closesocket(wake);
        WSACleanup();
        throw error;
    }
    FWake[0] = static_cast<TNativeSocket>(wake);
}

TUdpWait::~TUdpWait() {
    closesocket(Sock(FWake[0]));
    WSACleanup();
}

TUdpWait::TReady TUdpWait::Wait(TNativeSocket socket, TLinkClock::time_point deadline) {
    WSAPOLLFD fds[2] = {{Sock(FWake[0]), POLLRDNORM, 0}, {Sock(socket), POLLRDNORM, 0}};
    const ULONG count = socket == NO_SOCKET ? 1 : 2;
    for (;;) {
        const auto left = deadline - TLinkClock::now();
        // Whole milliseconds, rounded up: the wait never ends before its deadline.
        const auto ms =
            std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count());
        fds[0].revents = fds[1].revents = 0;
        const int ready = WSAPoll(fds, count, static_cast<INT>(ms));
        if (ready < 0)
            return TReady::urTimedOut;
        if (fds[0].revents != 0)
            return TReady::urWoken;
        if (ready > 0)
            return TReady::urReadable;
        if (TLinkClock::now() >= deadline)
            return TReady::urTimedOut;
    }
}

TUdpWait::TReady TUdpWait::Receive(TNativeSocket socket, std::uint8_t *buffer, std::size_t size,
                                   TLinkClock::time_point deadline, std::ptrdiff_t &got,
                                   std::error_code &ec) {
    got = -1;
    ec.clear();
    const TReady ready = Wait(socket, deadline);
    if (ready != TReady::urReadable)
        return ready;
    // WSAPoll said a datagram (or an error) waits: the receive takes it without a second look.
    const int n = ::recv(Sock(socket), reinterpret_cast<char *>(buffer), static_cast<int>(size), 0);
    if (n >= 0) {
        got = n;
        return ready;
    }
    const int err = WSAGetLastError();
    if (err == WSAEMSGSIZE)
        got = static_cast<std::ptrdiff_t>(size);
    else if (err != WSAEWOULDBLOCK)
        ec = asio::error_code(err, asio::error::get_system_category());
    return ready;
}

void TUdpWait::Stop(TNativeSocket) {
    // The wait is WSAPoll beside the loopback socket: the wake-up reaches it.
    Wake();
}

void TUdpWait::Wake() {
    const char wake = 'w';
    // A full buffer already wakes every waiter.
    (void)::send(Sock(FWake[0]), &wake, 1, 0);
}

void TUdpWait::Clear() {
    char drained[16];
    while (::recv(Sock(FWake[0]), drained, sizeof drained, 0) > 0) {
    }
}

std::ptrdiff_t ReceiveNow(TNativeSocket socket, std::uint8_t *buffer, std::size_t size,
                          std::error_code &ec) {
    ec.clear();
    // The socket itself blocks (sends wait for room); a receive is made only onto a datagram
    // that is there.
    if (!Readable(Sock(socket), 0))
        return -1;
    const int got =
        ::recv(Sock(socket), reinterpret_cast<char *>(buffer), static_cast<int>(size), 0);
    if (got >= 0)
        return got;
    const int err = WSAGetLastError();
    if (err == WSAEMSGSIZE)
        return static_cast<std::ptrdiff_t>(size);
    if (err != WSAEWOULDBLOCK)
        ec = asio::error_code(err, asio::error::get_system_category());
    return -1;
}

} // namespace qx715
