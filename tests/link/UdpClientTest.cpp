// The Asio UDP client against a loopback peer: the peer it picks, what a receive hands over
// and drops, and that a cancel or a close from another thread ends a receive at once.
#include "link/protocol/CommExceptions.h"
#include "link/transport/AsioUdpClient.h"
#include "link/transport/UdpPeer.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <netdb.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

using namespace qx715;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The instrument's end: a socket bound to a loopback address on a port the system picks.
struct TPeer {
    asio::io_context Io;
    asio::ip::udp::socket Socket{Io};
    asio::ip::udp::endpoint Client;

    bool Bind(const char *address) {
        asio::error_code ec;
        const asio::ip::udp::endpoint local(asio::ip::make_address(address), 0);
        Socket.open(local.protocol(), ec);
        if (!ec)
            Socket.bind(local, ec);
        return !ec;
    }
    std::int32_t Port() const { return Socket.local_endpoint().port(); }
    std::vector<std::uint8_t> Receive() {
        std::vector<std::uint8_t> bytes(65536);
        bytes.resize(Socket.receive_from(asio::buffer(bytes), Client));
        return bytes;
    }
    void Send(const std::vector<std::uint8_t> &bytes) {
        Socket.send_to(asio::buffer(bytes), Client);
    }
};

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first = 1) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

class UdpClient : public ::testing::Test {
protected:
    TPeer Peer;
    TAsioUdpClient Udp;
    std::uint8_t Buffer[8192] = {};

    void SetUp() override {
        ASSERT_TRUE(Peer.Bind("127.0.0.1"));
        Udp.Host = "127.0.0.1";
        Udp.Port = Peer.Port();
        Udp.SetActive(true);
        // The peer learns the client's address from its first datagram.
        Udp.SendBuffer(Bytes(1).data(), 1);
        Peer.Receive();
    }

    std::size_t ReceiveFor(Clock::duration wait) {
        return Udp.ReceiveUntil(Buffer, sizeof Buffer, Clock::now() + wait);
    }
};

bool Resolves(const char *host) {
    addrinfo *found = nullptr;
    const bool ok = getaddrinfo(host, nullptr, nullptr, &found) == 0;
    if (found)
        freeaddrinfo(found);
    return ok;
}

TEST(UdpPeer, TheFamilyFollowsTheHostAndANameWithBothKeepsToIPv4) {
    struct TCase {
        const char *Host;
        const char *PeerAddress;
    };
    for (const TCase c :
         {TCase{"127.0.0.1", "127.0.0.1"}, TCase{"localhost", "127.0.0.1"}, TCase{"::1", "::1"}}) {
        TPeer peer;
        if (!peer.Bind(c.PeerAddress)) {
            ASSERT_STREQ(c.PeerAddress, "::1") << "no loopback for " << c.Host;
            continue; // a machine without IPv6
        }
        // A bare system (a minimal chroot without /etc/hosts) may not know the name at all.
        if (!Resolves(c.Host)) {
            ASSERT_STREQ(c.Host, "localhost");
            continue;
        }
        TAsioUdpClient udp;
        udp.Host = c.Host;
        udp.Port = peer.Port();
        udp.SetActive(true);
        const std::vector<std::uint8_t> request = Bytes(12);
        udp.SendBuffer(request.data(), request.size());
        EXPECT_EQ(peer.Receive(), request) << c.Host;
        peer.Send(Bytes(5, 0x40));
        std::uint8_t answer[16] = {};
        EXPECT_EQ(udp.ReceiveUntil(answer, sizeof answer, Clock::now() + 5s), 5u) << c.Host;
        EXPECT_EQ(answer[4], 0x44) << c.Host;
    }
}

// A resolver's order is the system's (gai.conf, what the hosts file lists first), so the rule
// is shown on lists of its own.
TEST(UdpPeer, TheFirstIPv4AddressIsPickedElseTheFirstAddress) {
    const auto at = [](const char *address) {
        return asio::ip::udp::endpoint(asio::ip::make_address(address), 5000);
    };
    struct TCase {
        std::vector<asio::ip::udp::endpoint> Found;
        std::optional<asio::ip::udp::endpoint> Peer;
    } cases[] = {
        {{at("::1"), at("127.0.0.1")}, at("127.0.0.1")},
        {{at("fe80::1"), at("::1"), at("10.0.0.2"), at("10.0.0.3")}, at("10.0.0.2")},
        {{at("10.0.0.3"), at("10.0.0.2")}, at("10.0.0.3")},
        {{at("fe80::1"), at("::1")}, at("fe80::1")},
        {{}, std::nullopt},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(PickUdpPeer(c.Found), c.Peer)
            << "of " << c.Found.size() << " addresses, the first "
            << (c.Found.empty() ? std::string("none") : c.Found.front().address().to_string());
}

TEST(UdpPeer, NoPeerGivenIsRefusedOnActivation) {
    TAsioUdpClient udp;
    udp.Host = "127.0.0.1";
    udp.Port = 0;
    EXPECT_THROW(udp.SetActive(true), Exception);
    EXPECT_FALSE(udp.Active());
}

TEST_F(UdpClient, AReceiveCopiesAtMostTheBufferAndDropsWhatIsNoAnswer) {
    struct TCase {
        std::size_t Sent, Size, Copied;
    };
    // 4097 bytes are longer than any answer, and an empty datagram is none: dropped, and the
    // next datagram is the one taken.
    for (const TCase c : {TCase{20, 8, 8}, TCase{12, 4096, 12}, TCase{4096, 8192, 4096},
                          TCase{4097, 8192, 3}, TCase{0, 8192, 3}}) {
        std::fill(std::begin(Buffer), std::end(Buffer), 0xEE);
        Peer.Send(Bytes(c.Sent));
        const bool dropped = c.Sent > 4096 || c.Sent == 0;
        if (dropped)
            Peer.Send(Bytes(3, 0x70));
        EXPECT_EQ(Udp.ReceiveUntil(Buffer, c.Size, Clock::now() + 5s), c.Copied) << c.Sent;
        EXPECT_EQ(Buffer[0], dropped ? 0x70 : 1) << c.Sent;
        EXPECT_EQ(Buffer[c.Copied], 0xEE) << c.Sent;
    }
}

TEST_F(UdpClient, DatagramsAreTakenOneAReceiveInTheOrderTheyCame) {
    for (std::uint8_t i = 1; i <= 3; ++i)
        Peer.Send(Bytes(12, i));
    std::vector<std::uint8_t> firsts;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ReceiveFor(5s), 12u);
        firsts.push_back(Buffer[0]);
    }
    EXPECT_EQ(firsts, (std::vector<std::uint8_t>{1, 2, 3}));
    // A deadline already passed only looks.
    EXPECT_EQ(Udp.ReceiveUntil(Buffer, sizeof Buffer, Clock::now() - 1ms), 0u);
    EXPECT_EQ(Udp.ReceiveBuffer(Buffer, sizeof Buffer, 0), 0u);
}

TEST_F(UdpClient, AWaitWithNothingComingEndsNotBeforeItsDeadline) {
    // Deadlines between whole milliseconds: a wait rounded down would end early. The longest
    // waits inside the receive first, on the socket's receive time-out.
    for (const Clock::duration wait : {Clock::duration(300us), Clock::duration(1500us),
                                       Clock::duration(2700us), Clock::duration(150ms)}) {
        const auto deadline = Clock::now() + wait;
        EXPECT_EQ(Udp.ReceiveUntil(Buffer, sizeof Buffer, deadline), 0u);
        EXPECT_GE(Clock::now(), deadline)
            << std::chrono::duration_cast<std::chrono::microseconds>(wait).count() << " us";
    }
}

TEST_F(UdpClient, ACancelEndsTheReceiveAndEveryLaterOneUntilTheNextActivation) {
    auto receiving = std::async(std::launch::async, [this] { return ReceiveFor(20s); });
    std::this_thread::sleep_for(50ms);
    const auto cancelled = Clock::now();
    Udp.CancelReceive();
    ASSERT_EQ(receiving.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(receiving.get(), 0u);
    EXPECT_LT(Clock::now() - cancelled, 5s);

    // A datagram that is there is not taken after a cancel.
    Peer.Send(Bytes(12));
    std::this_thread::sleep_for(20ms);
    const auto before = Clock::now();
    EXPECT_EQ(ReceiveFor(20s), 0u);
    EXPECT_LT(Clock::now() - before, 5s);

    Udp.SetActive(true);
    const std::vector<std::uint8_t> request = Bytes(12, 9);
    Udp.SendBuffer(request.data(), request.size());
    EXPECT_EQ(Peer.Receive(), request);
    Peer.Send(Bytes(7));
    EXPECT_EQ(ReceiveFor(5s), 7u);
}

TEST_F(UdpClient, ACloseFromAnotherThreadEndsTheReceive) {
    auto receiving = std::async(std::launch::async, [this] { return ReceiveFor(20s); });
    std::this_thread::sleep_for(50ms);
    const auto closed = Clock::now();
    Udp.SetActive(false);
    ASSERT_EQ(receiving.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(receiving.get(), 0u);
    EXPECT_LT(Clock::now() - closed, 5s);
    EXPECT_FALSE(Udp.Active());
    EXPECT_THROW(Udp.SendBuffer(Buffer, 12), Exception);
}

TEST_F(UdpClient, APeerThatIsGoneIsASocketError) {
    asio::error_code ignored;
    Peer.Socket.close(ignored);
    // The system's refusal comes back to the next send or receive.
    EXPECT_THROW(
        {
            for (int i = 0; i < 3; ++i) {
                Udp.SendBuffer(Bytes(12).data(), 12);
                ReceiveFor(1s);
            }
        },
        Exception);
}

// The interface's own receive with a deadline, for clients that only have the timed one.
class TTimedOnly final : public TUdpClient {
public:
    int AskedMs = -1;
    void SetActive(bool) override {}
    bool Active() const override { return true; }
    void SendBuffer(const std::uint8_t *, std::size_t) override {}
    std::size_t ReceiveBuffer(std::uint8_t *, std::size_t, int milliseconds) override {
        AskedMs = milliseconds;
        return 0;
    }
};

TEST(UdpClientInterface, TheTimedReceiveWaitsWholeMillisecondsRoundedUp) {
    const auto ceilMs = [](Clock::duration left) {
        return left <= 0ms
                   ? 0
                   : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    };
    // Halfway between whole milliseconds, where a wait rounded down (or to nearest) is short.
    for (const Clock::duration left : {Clock::duration(-5ms), Clock::duration(0ms),
                                       Clock::duration(1300us), Clock::duration(400ms + 300us)}) {
        TTimedOnly udp;
        std::uint8_t buffer[4];
        const auto before = Clock::now();
        const auto deadline = before + left;
        udp.ReceiveUntil(buffer, sizeof buffer, deadline);
        const auto after = Clock::now();
        // The call read the clock between before and after.
        EXPECT_GE(udp.AskedMs, ceilMs(deadline - after)) << left.count();
        EXPECT_LE(udp.AskedMs, ceilMs(deadline - before)) << left.count();
    }
}

} // namespace
