// The exchange state machine, stepped by hand with time passed in: what it asks for after
// what arrives.
#include "link/engine/Exchange.h"
#include "link/protocol/Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <vector>

namespace qx715 {
namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<std::uint8_t>;

TBytes Answer(std::uint16_t command, std::uint32_t address) {
    TBytes frame(FRAME_HEADER_SIZE);
    BuildHeader(frame.data(), command, address, 0);
    return frame;
}

struct TStepper {
    TAnswerRule Rule;
    TExchange X{Rule};
    TLinkClock::time_point Now = TLinkClock::time_point{} + 1h;
    explicit TStepper(bool serial) { Rule.StartJob(Now, serial ? 600 : 400); }
    void Start(std::uint16_t command, std::uint32_t address, int attempts, bool serial = true) {
        TExchangeSetup setup;
        setup.Request = {command, address};
        setup.Attempts = attempts;
        setup.WaitMs = serial ? 600 : 400;
        setup.Serial = serial;
        X.Start(setup);
    }
    // Sends when asked and answers with what; returns the step after it.
    TExchangeStep SendAndGet(const TBytes &what) {
        EXPECT_EQ(X.Next(Now).Step, TExchangeStep::esSend);
        X.Sent(Now);
        Now += 5ms;
        if (!what.empty())
            X.Received(what.data(), what.size(), Now);
        return X.Next(Now).Step;
    }
};

TEST(Exchange, ManyStaleAnswersInOneChunkAreGoneThroughWithoutRecursion) {
    // 170 answers to earlier blocks, then the block's own, in one chunk: each is judged in
    // turn, with no stack that grows with them.
    TStepper s(true);
    s.Start(CMD_WRITE_PROGRAM, 0, 3);
    ASSERT_EQ(s.SendAndGet(Answer(CMD_WRITE_PROGRAM, 0)), TExchangeStep::esAnswered);
    s.Start(CMD_WRITE_PROGRAM, 0x100, 3);
    ASSERT_EQ(s.SendAndGet(Answer(CMD_WRITE_PROGRAM, 0x100)), TExchangeStep::esAnswered);
    s.Start(CMD_WRITE_PROGRAM, 0x200, 3);
    TBytes chunk;
    for (int i = 0; i < 170; ++i) {
        const TBytes stale = Answer(CMD_ISP_CONTROL, 0x1000 + i);
        chunk.insert(chunk.end(), stale.begin(), stale.end());
    }
    const TBytes own = Answer(CMD_WRITE_PROGRAM, 0x200);
    chunk.insert(chunk.end(), own.begin(), own.end());
    ASSERT_EQ(s.SendAndGet(chunk), TExchangeStep::esAnswered);
    EXPECT_EQ(s.X.Answer().Address, 0x200u);
}

TEST(Exchange, ADatagramThatIsNoAnswerLeavesTheAttemptWaiting) {
    // A short datagram, and one that starts otherwise: the attempt waits on for its answer
    // rather than ending, so a stray one cannot fail a single-attempt command.
    TStepper s(false);
    s.Start(CMD_TEST_DEVICE, 0, 1, false);
    const TBytes shortOne(11, 0x03), misstarted = {0x03, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(s.SendAndGet(shortOne), TExchangeStep::esWait);
    s.X.Received(misstarted.data(), misstarted.size(), s.Now);
    EXPECT_EQ(s.X.Next(s.Now).Step, TExchangeStep::esWait);
    const TBytes own = Answer(CMD_TEST_DEVICE, 0);
    s.X.Received(own.data(), own.size(), s.Now);
    EXPECT_EQ(s.X.Next(s.Now).Step, TExchangeStep::esAnswered);
}

TEST(Exchange, AnAnswerOwedByATimedOutAttemptIsWaitedForBeforeAConfusableExchange) {
    // Block 0's first attempt times out and its second is answered; block 0's late answer
    // could still come, and with address 0 it looks like an answer to a request whose
    // instrument answers blocks with address 0: the next block waits for it first.
    TStepper s(true);
    s.Start(CMD_WRITE_PROGRAM, 0, 3);
    EXPECT_EQ(s.SendAndGet({}), TExchangeStep::esWait);
    s.Now += 600ms;
    const TLinkClock::time_point secondSent = s.Now;
    ASSERT_EQ(s.SendAndGet(Answer(CMD_WRITE_PROGRAM, 0)), TExchangeStep::esAnswered);
    s.Start(CMD_WRITE_PROGRAM, 0x100, 3);
    const TExchangeAction guard = s.X.Next(s.Now);
    ASSERT_EQ(guard.Step, TExchangeStep::esListen);
    EXPECT_EQ(guard.Until, secondSent + 1200ms);
    // The owed answer comes: the request may go at once.
    const TBytes late = Answer(CMD_WRITE_PROGRAM, 0);
    s.X.Received(late.data(), late.size(), s.Now + 100ms);
    EXPECT_EQ(s.X.Next(s.Now + 100ms).Step, TExchangeStep::esSend);
}

// Block 0 after some attempts timed out and its last was answered, then some of the answers
// those owe come while block 0x100 waits to go: it goes once every owed one has come, or two
// waits after block 0's last request.
struct TOwedRow {
    int TimedOut;                     // attempts of block 0 that timed out
    int LateAnswers;                  // of their answers that come while block 0x100 waits
    std::chrono::milliseconds Looked; // when block 0x100 is looked at, after block 0's last send
    bool Guarded;                     // block 0x100 still waits then
};

void PrintTo(const TOwedRow &row, std::ostream *os) {
    *os << row.TimedOut << " timed out, " << row.LateAnswers << " late answers, looked at after "
        << row.Looked.count() << " ms";
}

class ExchangeOwed : public ::testing::TestWithParam<TOwedRow> {};

TEST_P(ExchangeOwed, TheNextBlockWaitsUntilEveryOwedAnswerHasCome) {
    const TOwedRow row = GetParam();
    TStepper s(true);
    s.Start(CMD_WRITE_PROGRAM, 0, 3);
    for (int i = 0; i < row.TimedOut; ++i) {
        ASSERT_EQ(s.SendAndGet({}), TExchangeStep::esWait);
        s.Now += 600ms;
    }
    const TLinkClock::time_point lastSent = s.Now;
    ASSERT_EQ(s.SendAndGet(Answer(CMD_WRITE_PROGRAM, 0)), TExchangeStep::esAnswered);
    s.Start(CMD_WRITE_PROGRAM, 0x100, 3);
    const TBytes late = Answer(CMD_WRITE_PROGRAM, 0);
    for (int i = 0; i < row.LateAnswers; ++i) {
        s.Now += 10ms;
        s.X.Received(late.data(), late.size(), s.Now);
    }
    s.Now = std::max(s.Now, lastSent + row.Looked);
    const TExchangeAction next = s.X.Next(s.Now);
    if (row.Guarded) {
        ASSERT_EQ(next.Step, TExchangeStep::esListen);
        EXPECT_EQ(next.Until, lastSent + 1200ms);
    } else {
        EXPECT_EQ(next.Step, TExchangeStep::esSend);
    }
}

const TOwedRow OWED[] = {
    {1, 0, 0ms, true},    {1, 1, 0ms, false},   {2, 1, 0ms, true},     {2, 2, 0ms, false},
    {1, 0, 1100ms, true}, {2, 1, 1100ms, true}, {1, 0, 1200ms, false}, {2, 1, 1300ms, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, ExchangeOwed, ::testing::ValuesIn(OWED));

// What comes before a single-attempt request's own answer, and whether the answer is still
// taken: a damaged fragment, in its own chunk or in the answer's, gives up only its first byte.
struct TDamagedRow {
    const char *What;
    TBytes Before;  // in a chunk of its own
    bool SameChunk; // or in the answer's chunk
};

class ExchangeAfterDamage : public ::testing::TestWithParam<TDamagedRow> {};

TEST_P(ExchangeAfterDamage, TheAnswerBehindADamagedFrameIsStillTaken) {
    const TDamagedRow row = GetParam();
    TStepper s(true);
    s.Start(CMD_ISP_CONTROL, ISP_END_PROGRAM, 1);
    ASSERT_EQ(s.X.Next(s.Now).Step, TExchangeStep::esSend);
    s.X.Sent(s.Now);
    const TBytes own = Answer(CMD_ISP_CONTROL, ISP_END_PROGRAM);
    TBytes chunk = row.Before;
    if (row.SameChunk) {
        chunk.insert(chunk.end(), own.begin(), own.end());
    } else {
        s.X.Received(chunk.data(), chunk.size(), s.Now + 5ms);
        chunk = own;
    }
    s.X.Received(chunk.data(), chunk.size(), s.Now + 10ms);
    ASSERT_EQ(s.X.Next(s.Now + 10ms).Step, TExchangeStep::esAnswered) << row.What;
    EXPECT_EQ(s.X.Answer().Address, ISP_END_PROGRAM) << row.What;
}

TBytes Cut(TBytes frame, std::size_t n) {
    frame.resize(n);
    return frame;
}

TBytes BadHeader(TBytes frame) {
    frame[10] ^= 0x5A;
    return frame;
}

const TDamagedRow DAMAGED[] = {
    // A late answer cut to 7 bytes: its damaged length field would have the gathering wait
    // for thousands of payload bytes.
    {"cut, own chunk", Cut(Answer(CMD_ISP_CONTROL, 0), 7), false},
    {"cut, same chunk", Cut(Answer(CMD_ISP_CONTROL, 0), 7), true},
    {"bad header, same chunk", BadHeader(Answer(CMD_ISP_CONTROL, 0)), true},
    {"noise with a frame start", {0x55, 0x03, 0x00, 0xFE}, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, ExchangeAfterDamage, ::testing::ValuesIn(DAMAGED));

TEST(Exchange, AnAnswerSoonerThanItsRequestsLineTimeIsStaleOnceTheRateIsReal) {
    // The device test's answer takes its time on the line: the rate is real. A copy of it
    // that comes 1 ms after the next request went out, long before that request can have
    // crossed the line, is dropped, and the request's own answer is taken.
    TStepper s(true);
    TExchangeSetup setup;
    setup.Request = {CMD_TEST_DEVICE, 0};
    setup.WaitMs = 600;
    setup.LineTime = LineTime(21, 9600);
    s.X.Start(setup);
    ASSERT_EQ(s.X.Next(s.Now).Step, TExchangeStep::esSend);
    s.X.Sent(s.Now);
    const TBytes test = Answer(CMD_TEST_DEVICE, 0);
    s.Now += 45ms;
    s.X.Received(test.data(), test.size(), s.Now);
    ASSERT_EQ(s.X.Next(s.Now).Step, TExchangeStep::esAnswered);
    setup.Request = {CMD_ISP_CONTROL, ISP_PROGRAM};
    setup.Attempts = 3;
    setup.LineTime = LineTime(12, 9600);
    s.X.Start(setup);
    ASSERT_EQ(s.X.Next(s.Now).Step, TExchangeStep::esSend);
    s.X.Sent(s.Now);
    s.X.Received(test.data(), test.size(), s.Now + 1ms);
    EXPECT_EQ(s.X.Next(s.Now + 1ms).Step, TExchangeStep::esWait);
    EXPECT_EQ(s.X.SentCount(), 1); // not sent again: no pattern was left to disagree
    const TBytes own = Answer(CMD_ISP_CONTROL, ISP_PROGRAM);
    s.X.Received(own.data(), own.size(), s.Now + 26ms);
    ASSERT_EQ(s.X.Next(s.Now + 26ms).Step, TExchangeStep::esAnswered);
    EXPECT_EQ(s.X.Answer().Command, CMD_ISP_CONTROL);
}

TEST(Exchange, ARequestSentAgainForAnUnclearAnswerIsToldFromOneAfterATimeOut) {
    // Block 0 answered with address 0: an echo, or an instrument that answers every block so.
    // Block 0x100's answer with address 0 is its own for the one and a late copy for the
    // other: asked again at once, on purpose. That attempt's wait then runs out: a retry.
    TStepper s(true);
    s.Start(CMD_WRITE_PROGRAM, 0, 3);
    ASSERT_EQ(s.SendAndGet(Answer(CMD_WRITE_PROGRAM, 0)), TExchangeStep::esAnswered);
    s.Start(CMD_WRITE_PROGRAM, 0x100, 3);
    ASSERT_EQ(s.SendAndGet(Answer(CMD_WRITE_PROGRAM, 0)), TExchangeStep::esSend);
    EXPECT_TRUE(s.X.ResendOnPurpose());
    EXPECT_EQ(s.SendAndGet({}), TExchangeStep::esWait);
    s.Now += 600ms;
    ASSERT_EQ(s.X.Next(s.Now).Step, TExchangeStep::esSend);
    EXPECT_FALSE(s.X.ResendOnPurpose());
}

} // namespace
} // namespace qx715
