// Late and repeated answers against the real engine: an answer that comes after its attempt
// timed out must never make a later lost request look answered.
#include "E2eFixture.h"

#include <thread>

namespace qx715::test {
namespace {

using K = sim::TSimFaultKind;
using sim::TSimEcho;
using sim::TSimFault;

constexpr int BLOCK = -2; // in a fault: the job's block command

struct TStaleCase {
    const char *Name;
    std::uint8_t Job;
    std::vector<TSimFault> Faults;
    TSimEcho Echo = TSimEcho::Full;
    std::int32_t Code = ERR_NONE; // ERR_NONE: the job succeeds
    const char *Text = "";
    bool SerialOnly = false;
    bool Warned = false; // the instrument's stale answers cannot be told apart
};

// Eight blocks: 0x000 to 0x700. The block rules count that command's requests as they arrive,
// retries included: with the block at 0x100 retried once, 0x300 is the fifth (skip 4).
const std::vector<TStaleCase> &Cases() {
    static const std::vector<TStaleCase> cases = [] {
        std::vector<TStaleCase> all;
        for (const std::uint8_t job : {JOB_UPDATE_PROGRAM, JOB_DOWNLOAD_FILES}) {
            const bool update = job == JOB_UPDATE_PROGRAM;
            all.push_back({update ? "UpdateLateThenLost" : "DownloadLateThenLost",
                           job,
                           {{K::LateDetached, BLOCK, 1, 1, 750}, {K::NoAnswer, BLOCK, 4, 1}}});
            all.push_back(
                {update ? "UpdateLateOnTwoBlocksThenLost" : "DownloadLateOnTwoBlocksThenLost",
                 job,
                 {{K::LateDetached, BLOCK, 1, 1, 750},
                  {K::LateDetached, BLOCK, 3, 1, 750},
                  {K::NoAnswer, BLOCK, 6, 1}}});
            all.push_back({update ? "UpdateAnswerTwiceThenLost" : "DownloadAnswerTwiceThenLost",
                           job,
                           {{K::Twice, BLOCK, 2, 1, 0}, {K::NoAnswer, BLOCK, 3, 1}}});
            all.push_back({update ? "UpdateLateDeviceTest" : "DownloadLateDeviceTest",
                           job,
                           {{K::LateDetached, CMD_TEST_DEVICE, 0, 1, 750}},
                           TSimEcho::Full,
                           ERR_COMMUNICATION,
                           "Device not ack"});
            all.push_back({update ? "UpdateLateRateChange" : "DownloadLateRateChange",
                           job,
                           {{K::LateDetached, CMD_SET_BAUD, 0, 1, 750}},
                           TSimEcho::Full,
                           ERR_COMMUNICATION,
                           "ERROR:SET BAUD RATE",
                           true});
            all.push_back({update ? "UpdateLateThenLostNoEcho" : "DownloadLateThenLostNoEcho",
                           job,
                           {{K::LateDetached, BLOCK, 1, 1, 750}, {K::NoAnswer, BLOCK, 4, 1}},
                           TSimEcho::None,
                           ERR_NONE,
                           "",
                           false,
                           true});
            all.push_back({update ? "UpdateLateThenLostBlocksNotEchoed"
                                  : "DownloadLateThenLostBlocksNotEchoed",
                           job,
                           {{K::LateDetached, BLOCK, 1, 1, 750}, {K::NoAnswer, BLOCK, 5, 1}},
                           TSimEcho::ControlOnly,
                           ERR_NONE,
                           "",
                           false,
                           true});
        }
        // The programming-mode answer comes 250 ms after its wait, after the request has gone
        // again, and the closing command is lost: whenever the late answer lands, it is not
        // the closing's.
        all.push_back(
            {"UpdateLateProgrammingModeThenClosingLost",
             JOB_UPDATE_PROGRAM,
             {{K::LateDetached, CMD_ISP_CONTROL, 0, 1, 850}, {K::NoAnswer, CMD_ISP_CONTROL, 2, 1}},
             TSimEcho::Full,
             ERR_COMMUNICATION,
             "Device not ack"});
        all.push_back({"UpdateLateClosingCommand",
                       JOB_UPDATE_PROGRAM,
                       {{K::LateDetached, CMD_ISP_CONTROL, 1, 1, 750}},
                       TSimEcho::Full,
                       ERR_COMMUNICATION,
                       "Device not ack"});
        return all;
    }();
    return cases;
}

class StaleAnswers : public LinkE2e,
                     public ::testing::WithParamInterface<std::tuple<bool, std::size_t>> {
protected:
    std::vector<std::uint8_t> Data = Pattern(8 * BLOCK_SIZE, 7);

    TJobEnd RunJob(std::uint8_t job) {
        Dev.Reset();
        return job == JOB_UPDATE_PROGRAM ? Update(Data) : Download(&Data);
    }
    bool Holds(std::uint8_t job) {
        return job == JOB_UPDATE_PROGRAM ? Dev.ProgramMemory() == Data && Dev.ProgramEnded()
                                         : Dev.DataArea() == Data;
    }
};

TEST_P(StaleAnswers, NoLostBlockIsReportedAsWritten) {
    const auto [udp, index] = GetParam();
    const TStaleCase &c = Cases()[index];
    if (udp && c.SerialOnly)
        GTEST_SKIP() << "the UDP link has no rate change";
    if (udp)
        UseUdp();
    else
        UseSerial(115200);
    sim::TSimOptions options;
    options.Echo = c.Echo;
    Dev.SetOptions(options);
    const std::uint16_t block = c.Job == JOB_UPDATE_PROGRAM ? CMD_WRITE_PROGRAM : CMD_WRITE_DATA;
    for (TSimFault f : c.Faults) {
        if (f.Command == BLOCK)
            f.Command = block;
        Dev.AddFault(f);
    }

    const TJobEnd end = RunJob(c.Job);
    for (const int hits : Dev.FaultHits())
        EXPECT_EQ(hits, 1) << "every fault fired once";
    if (c.Code == ERR_NONE) {
        ASSERT_TRUE(end.Done) << end.ErrorText;
        EXPECT_TRUE(Holds(c.Job)) << "success reported for data the instrument does not hold";
    } else {
        EXPECT_FALSE(end.Done);
        EXPECT_EQ(end.ErrorCode, c.Code);
        EXPECT_EQ(end.ErrorText, c.Text);
    }
    EXPECT_EQ(!Obs.Warnings().empty(), c.Warned);

    // Late answers still on their way must not spoil the next job either.
    Dev.ClearFaults();
    const TJobEnd next = RunJob(c.Job);
    ASSERT_TRUE(next.Done) << next.ErrorText;
    EXPECT_TRUE(Holds(c.Job));
}

INSTANTIATE_TEST_SUITE_P(Transports, StaleAnswers,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Range(std::size_t{0}, Cases().size())),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ? "Udp_" : "Serial_") +
                                    Cases()[std::get<1>(info.param)].Name;
                         });

TEST_F(LinkE2e, RateThePortCannotTakeIsNeverAskedOfTheInstrument) {
    // The rule allows 12345 baud, but a pseudo-terminal (like many drivers) takes only
    // standard rates: the instrument must not be moved to a rate the port cannot follow.
    UseSerial(12345);
    const TJobEnd end = Update(Pattern(BLOCK_SIZE));
    EXPECT_FALSE(end.Done);
    EXPECT_EQ(end.ErrorCode, ERR_COMMUNICATION);
    EXPECT_EQ(end.ErrorText, "ERROR:SET BAUD RATE");
    EXPECT_EQ(Commands(), std::vector<std::uint16_t>{CMD_TEST_DEVICE});
    EXPECT_EQ(Dev.Baud(), LINK_OPEN_BAUD);
}

class LeftoverAnswer : public LinkE2e, public ::testing::WithParamInterface<bool> {};

TEST_P(LeftoverAnswer, FromACancelledJobIsNotTheNextJobsDeviceTestAnswer) {
    if (GetParam())
        UseUdp();
    else
        UseSerial(115200);
    const auto image = Pattern(8 * BLOCK_SIZE, 9);
    // The third block is answered late; the job is cancelled while that answer is on its way.
    Dev.AddFault({K::LateDetached, CMD_WRITE_PROGRAM, 2, 1, 300});
    Req.Image = image;
    Req.Job = JOB_UPDATE_PROGRAM;
    E->StartJob(Req);
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (Dev.FaultHits() != std::vector<int>{1} && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(Dev.FaultHits(), std::vector<int>{1}) << "the late block was not reached";
    E->Cancel();
    EXPECT_EQ(Obs.WaitEnd().ErrorCode, ERR_CANCELLED);
    Dev.ClearFaults();
    Dev.Reset();
    const TJobEnd next = Update(image);
    ASSERT_TRUE(next.Done) << next.ErrorText;
    EXPECT_EQ(Dev.ProgramMemory(), image);
}

INSTANTIATE_TEST_SUITE_P(Transports, LeftoverAnswer, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Udp" : "Serial"; });

} // namespace
} // namespace qx715::test
