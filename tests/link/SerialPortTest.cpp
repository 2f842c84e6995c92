// The Asio serial port on a pseudo-terminal: what the port does not take at once still goes
// out, whole and in order, and a reader waiting for bytes lets a stop through at once.
#include "link/transport/AsioComm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace qx715;
using namespace std::chrono_literals;

namespace {

class SerialPort : public ::testing::Test {
protected:
    int Master = -1;
    TAsioComm Comm;

    void SetUp() override {
        Master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(Master, 0);
        ASSERT_EQ(grantpt(Master), 0);
        ASSERT_EQ(unlockpt(Master), 0);
        Comm.CommName = ptsname(Master);
        Comm.StartComm();
    }
    void TearDown() override {
        Comm.StopComm();
        ::close(Master);
    }
};

TEST_F(SerialPort, WritesThePortCannotTakeAtOnceGoOutWholeAndInOrder) {
    // Far more than the pseudo-terminal holds while nobody reads.
    std::vector<std::uint8_t> sent;
    for (int frame = 0; frame < 400; ++frame) {
        std::vector<std::uint8_t> bytes(269, static_cast<std::uint8_t>(frame));
        ASSERT_TRUE(Comm.WriteCommData(bytes.data(), bytes.size()));
        sent.insert(sent.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> got;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (got.size() < sent.size() && std::chrono::steady_clock::now() < limit) {
        pollfd fd{Master, POLLIN, 0};
        if (poll(&fd, 1, 1000) <= 0)
            break;
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(Master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, sent);
}

TEST_F(SerialPort, ReaderGetsWhatArrivesAndLetsAStopThroughAtOnce) {
    const std::uint8_t answer[] = {0x03, 0xFF, 0x2F, 0x00};
    ASSERT_EQ(::write(Master, answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
    std::uint8_t buffer[64];
    std::size_t got = 0;
    const auto limit = TLinkClock::now() + 2s;
    while (got < sizeof answer && TLinkClock::now() < limit)
        got += Comm.ReadCommData(buffer + got, sizeof buffer - got, limit);
    ASSERT_EQ(got, sizeof answer);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + got),
              std::vector<std::uint8_t>(answer, answer + sizeof answer));

    // A wait of ten seconds, ended by a stop from another thread.
    const auto t0 = std::chrono::steady_clock::now();
    std::thread stopper([this] {
        std::this_thread::sleep_for(50ms);
        Comm.StopComm();
    });
    EXPECT_EQ(Comm.ReadCommData(buffer, sizeof buffer, TLinkClock::now() + 10s), 0u);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

} // namespace
