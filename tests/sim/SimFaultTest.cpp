// The simulated instrument's faults: what each does to an answer and which requests it hits.
#include "SimTestUtil.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace qx715::sim::test {
namespace {

using namespace std::chrono_literals;

// Copies the eight bytes behind the header and leaves out a serial check byte. The frame must hold
// at least twenty bytes, so check the answer's count first and do not pass a truncated or empty
// one.
std::vector<std::uint8_t> Payload(const TSimAnswer &answer) {
    return {answer.Frame.begin() + FRAME_HEADER_SIZE, answer.Frame.begin() + FRAME_HEADER_SIZE + 8};
}

// Puts the noise in front of the frame, as the line would deliver it, and gives both to a new
// receiver in one chunk. An answer thus counts as accepted even when the receiver had to skip
// noise to find it.
bool Accepted(const TSimAnswer &answer) {
    TRxState rx;
    std::vector<std::uint8_t> line = answer.Noise;
    line.insert(line.end(), answer.Frame.begin(), answer.Frame.end());
    return ToolAccepts(line, rx);
}

// Each row gets a device of its own with one rule, feeds one request and lets its check look at
// both the answers and the state the device is left in.
TEST(SimFault, EachKindDamagesTheAnswerAsTheToolSeesIt) {
    using TCheck = std::function<void(const std::vector<TSimAnswer> &, TSimDevice &)>;
    struct TCase {
        const char *FName;
        TSimFault FFault;
        std::vector<std::uint8_t> FRequest;
        TCheck FCheck;
    };
    const auto isp = Request(CMD_ISP_CONTROL, ISP_DATA);
    const TCase cases[] = {
        {"no answer: the request has no effect",
         {TSimFaultKind::NoAnswer},
         isp,
         [](auto &answers, TSimDevice &device) {
             EXPECT_TRUE(answers.empty());
             // The fault acts before the request does: the mode stays none, as if the request had
             // been lost on the way. It is logged all the same.
             EXPECT_EQ(device.IspMode(), SIM_ISP_NONE);
             ASSERT_EQ(device.Requests().size(), 1u);
             EXPECT_FALSE(device.Requests()[0].Answered);
         }},
        {"corrupt header",
         {TSimFaultKind::CorruptHeader},
         Probe(),
         [](auto &answers, TSimDevice &) {
             ASSERT_EQ(answers.size(), 1u);
             EXPECT_NE(XorBytes(answers[0].Frame.data(), FRAME_HEADER_SIZE), 0);
             EXPECT_FALSE(Accepted(answers[0]));
         }},
        {"corrupt payload: the check byte is wrong",
         {TSimFaultKind::CorruptPayload},
         Probe(),
         [](auto &answers, TSimDevice &) {
             ASSERT_EQ(answers.size(), 1u);
             // The header still adds up and the payload is intact, so the trailing check byte is
             // the one thing that can make the receiver refuse the frame.
             EXPECT_EQ(XorBytes(answers[0].Frame.data(), FRAME_HEADER_SIZE), 0);
             EXPECT_EQ(Payload(answers[0]), Bytes("LPC 2138"));
             EXPECT_FALSE(Accepted(answers[0]));
         }},
        {"corrupt payload of an empty answer: the header is wrong",
         {TSimFaultKind::CorruptPayload},
         isp,
         [](auto &answers, TSimDevice &device) {
             ASSERT_EQ(answers.size(), 1u);
             // An empty answer has neither payload nor check byte to damage, so the fault falls
             // back on the header.
             EXPECT_FALSE(Accepted(answers[0]));
             EXPECT_EQ(device.IspMode(), static_cast<int>(ISP_DATA)); // the request did work
         }},
        {"wrong tag",
         {TSimFaultKind::WrongTag},
         Probe(),
         [](auto &answers, TSimDevice &) {
             ASSERT_EQ(answers.size(), 1u);
             // The changed tag comes with a matching check byte. The frame passes the receiver,
             // and the mistake is left for the tag comparison to find.
             EXPECT_TRUE(Accepted(answers[0]));
             EXPECT_EQ(Payload(answers[0]), Bytes("XYZ 2138"));
         }},
        {"wrong tag leaves other answers alone",
         {TSimFaultKind::WrongTag},
         isp,
         [](auto &answers, TSimDevice &) {
             ASSERT_EQ(answers.size(), 1u);
             TSimDevice fresh;
             // A fresh device without faults supplies the reference, so the frames have to agree
             // in every byte.
             EXPECT_EQ(answers[0].Frame, Feed(fresh, Request(CMD_ISP_CONTROL, ISP_DATA))[0].Frame);
         }},
        {"noise before the answer",
         {TSimFaultKind::Noise},
         Probe(),
         [](auto &answers, TSimDevice &) {
             ASSERT_EQ(answers.size(), 1u);
             ASSERT_FALSE(answers[0].Noise.empty());
             // A start byte within the noise could be taken for the beginning of a frame and
             // swallow part of the real answer.
             for (std::uint8_t byte : answers[0].Noise)
                 EXPECT_NE(byte, FRAME_START);
             EXPECT_TRUE(Accepted(answers[0]));
         }},
        {"late",
         {TSimFaultKind::Late, -1, 0, 1, 300},
         Probe(),
         [](auto &answers, TSimDevice &device) {
             ASSERT_EQ(answers.size(), 1u);
             // Compares the planned sending time with the time the request was logged. Waiting
             // until then is the transport's part, which the transport tests cover.
             EXPECT_GE(answers[0].SendAt - device.Requests()[0].Time, 300ms);
             EXPECT_TRUE(Accepted(answers[0]));
         }},
        {"truncated",
         {TSimFaultKind::Truncated},
         Probe(),
         [](auto &answers, TSimDevice &) {
             ASSERT_EQ(answers.size(), 1u);
             EXPECT_EQ(answers[0].Frame.size(), SIM_TRUNCATED_SIZE);
             EXPECT_FALSE(Accepted(answers[0]));
         }},
        {"unplug: dead for good",
         {TSimFaultKind::Unplug},
         isp,
         [](auto &answers, TSimDevice &device) {
             // Unplug differs from NoAnswer in what comes back: one entry with an empty frame and
             // the flag set, which tells the transport to hang up, instead of no entry.
             ASSERT_EQ(answers.size(), 1u);
             EXPECT_TRUE(answers[0].Unplug);
             EXPECT_TRUE(answers[0].Frame.empty());
             EXPECT_TRUE(device.Unplugged());
             EXPECT_EQ(device.IspMode(), SIM_ISP_NONE);
             EXPECT_TRUE(Feed(device, Probe()).empty());
             // Once unplugged, the device does not even log what it is fed, so the probe just sent
             // leaves the count at one.
             EXPECT_EQ(device.Requests().size(), 1u);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.FName);
        TSimDevice device;
        device.AddFault(c.FFault);
        // The device goes in by reference, so the check sees it as the request left it and may
        // feed it further.
        c.FCheck(Feed(device, c.FRequest), device);
    }
}

// A datagram has no check byte to spoil, so here the damage goes into the payload itself. The
// serial case above keeps the payload and breaks the check byte.
TEST(SimFault, CorruptPayloadOverUdpFlipsAPayloadByte) {
    TSimDevice device;
    device.AddFault({TSimFaultKind::CorruptPayload});
    const auto request = Probe(false);
    const auto answer = device.FeedDatagram(request.data(), request.size());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->Frame.size(), FRAME_HEADER_SIZE + 8);
    EXPECT_NE(Payload(*answer), Bytes("LPC 2138"));
}

// A rule's numbers are the command (-1 for any), the matches to skip and the matches to hit (-1
// for no end). With skip 1 and count 2, five probes give YNNYY. A rule given by its kind alone
// hits the first request once, as NYY shows.
TEST(SimFault, RulesSkipThenHitCountMatchingRequests) {
    constexpr std::uint16_t T = CMD_TEST_DEVICE, I = CMD_ISP_CONTROL;
    struct TCase {
        const char *FName;
        std::vector<TSimFault> FFaults;
        std::vector<std::uint16_t> FCommands;
        const char *FAnswered; // Y / N per request
    };
    // Every rule here makes its hits go unanswered, so the hits add up to the N's.
    const TCase cases[] = {
        {"first request only", {{TSimFaultKind::NoAnswer}}, {T, T, T}, "NYY"},
        {"skip one, hit two", {{TSimFaultKind::NoAnswer, -1, 1, 2}}, {T, T, T, T, T}, "YNNYY"},
        {"all after two", {{TSimFaultKind::NoAnswer, -1, 2, -1}}, {T, T, T, T}, "YYNN"},
        {"silent", {{TSimFaultKind::NoAnswer, -1, 0, -1}}, {T, I, T}, "NNN"},
        {"one command only", {{TSimFaultKind::NoAnswer, T, 0, -1}}, {T, I, T, I}, "NYNY"},
        {"other commands do not count",
         {{TSimFaultKind::NoAnswer, I, 1, 1}},
         {T, I, T, I, I},
         "YYYNY"},
        {"rules count on their own",
         {{TSimFaultKind::NoAnswer, T, 0, 1}, {TSimFaultKind::NoAnswer, -1, 1, 1}},
         {T, T, T},
         "NNY"},
        {"zero count never hits", {{TSimFaultKind::NoAnswer, -1, 0, 0}}, {T, T}, "YY"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.FName);
        TSimDevice device;
        for (const TSimFault &fault : c.FFaults)
            device.AddFault(fault);
        std::string answered;
        for (std::uint16_t command : c.FCommands)
            answered +=
                Feed(device, command == T ? Probe() : Request(I, ISP_DATA)).empty() ? 'N' : 'Y';
        // In "rules count on their own" the second rule counts the first probe although the first
        // rule has already silenced it, so it hits the second: NNY. If it counted just the probes
        // that got through, the result would be NYN.
        EXPECT_EQ(answered, c.FAnswered);
        int hits = 0;
        for (const int h : device.FaultHits())
            hits += h;
        // FaultHits has one entry per rule. The sum matches the N's as long as no two rules hit
        // the same request.
        EXPECT_EQ(hits, std::count(answered.begin(), answered.end(), 'N'));
    }
}

// Both rules match the same probe, and one answer must show both effects: a hit by the first rule
// does not end the search.
TEST(SimFault, EffectsOfSeveralRulesCombine) {
    TSimDevice device;
    device.AddFault({TSimFaultKind::Noise});
    device.AddFault({TSimFaultKind::Late, -1, 0, 1, 200});
    const auto answers = Feed(device, Probe());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].Noise.empty());
    EXPECT_GE(answers[0].SendAt - device.Requests()[0].Time, 200ms);

    device.ClearFaults();
    const auto clean = Feed(device, Probe());
    ASSERT_EQ(clean.size(), 1u);
    EXPECT_TRUE(clean[0].Noise.empty());
}

} // namespace
} // namespace qx715::sim::test
