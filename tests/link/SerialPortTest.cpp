// The Asio serial port on a pseudo-terminal: what the port does not take at once still goes
// out, whole and in order, and a reader waiting for bytes lets a stop through at once, keeps to
// its deadline and sits out a device that went away without spinning.
#include "link/transport/AsioComm.h"
#include "link/transport/SerialReadWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <termios.h>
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
        if (Master >= 0)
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

    // The stop's wake-up is not left for the next opening's waits.
    Comm.StartComm();
    const auto deadline = TLinkClock::now() + 50ms;
    EXPECT_EQ(Comm.ReadCommData(buffer, sizeof buffer, deadline), 0u);
    EXPECT_GE(TLinkClock::now(), deadline);
}

TEST_F(SerialPort, AWaitWithNothingComingEndsNotBeforeItsDeadline) {
    // Shorter than a slice of the read's own wait, and one that waits inside the read first.
    for (const auto wait : {30ms, 350ms}) {
        std::uint8_t buffer[64];
        const auto deadline = TLinkClock::now() + wait;
        EXPECT_EQ(Comm.ReadCommData(buffer, sizeof buffer, deadline), 0u);
        EXPECT_GE(TLinkClock::now(), deadline) << wait.count() << " ms";
    }
}

TEST_F(SerialPort, AWaitOnADeviceThatWentAwaySitsItOutWithoutSpinning) {
    ::close(Master);
    Master = -1;
    std::uint8_t buffer[64];
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    const auto deadline = TLinkClock::now() + 500ms;
    while (TLinkClock::now() < deadline)
        EXPECT_EQ(Comm.ReadCommData(buffer, sizeof buffer, deadline), 0u);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    const double cpuMs =
        double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6;
    EXPECT_LT(cpuMs, 100.0);
}

// The kick ends a read that waits: the read says it was interrupted, where without the kick
// it would end with its slice.
TEST(SerialReadWait, AKickEndsTheReadThatWaits) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(slave, 0);
    // Raw, as the serial port opens it.
    termios line{};
    ASSERT_EQ(tcgetattr(slave, &line), 0);
    cfmakeraw(&line);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &line), 0);
    TSerialReadWait wait;
    wait.Open(slave);
    ASSERT_TRUE(wait.Usable());
    std::promise<pthread_t> reader;
    std::atomic<bool> done{false};
    auto reading = std::async(std::launch::async, [&] {
        reader.set_value(pthread_self());
        std::uint8_t buffer[16];
        std::size_t count = 0;
        const TSerialReadWait::TRead read =
            wait.Read(buffer, sizeof buffer, count, TLinkClock::now());
        done = true;
        return read;
    });
    const pthread_t thread = reader.get_future().get();
    // Again and again: a kick just before the read begins is lost.
    while (!done) {
        TSerialReadWait::Kick(thread);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(reading.get(), TSerialReadWait::TRead::rdInterrupted);
    wait.Close();
    ::close(slave);
    ::close(master);
}

} // namespace
