// Every kind of instrument the answer rule knows, over a real pseudo-terminal and loopback UDP:
// both jobs succeed and the instrument holds what was sent, with no retry; an echoing one sees
// exactly the frames of a bare link.
#include "E2eFixture.h"

namespace qx715::test {
namespace {

using sim::TSimEcho;

// The enum's number is the index, so the names must stand in the order of TSimEcho, and a kind
// added there needs its name here. They end up in test names, where GoogleTest takes only letters,
// digits and underscores.
std::string KindName(TSimEcho echo) {
    static const char *const names[] = {"Full",     "ControlOnly", "None",    "ZeroAddress",
                                        "Previous", "TestCommand", "TestOnly"};
    return names[static_cast<int>(echo)];
}

// The first value of the pair is true for UDP and false for serial.
class AnswerKinds : public LinkE2e,
                    public ::testing::WithParamInterface<std::tuple<bool, TSimEcho>> {};

TEST_P(AnswerKinds, BothJobsSucceedWithTheInstrumentHoldingEverything) {
    const auto [udp, echo] = GetParam();
    if (udp)
        UseUdp();
    else
        UseSerial(115200);
    sim::TSimOptions options;
    options.Echo = echo;
    Dev.SetOptions(options);
    const auto image = Pattern(5 * BLOCK_SIZE - 40, 3);
    const TJobEnd update = Update(image);
    ASSERT_TRUE(update.Done) << update.ErrorText;
    // A faultless line needs no retry; a request the rule sends again on purpose is counted
    // apart, and the instrument that answers blocks with address 0 always needs one.
    EXPECT_EQ(Obs.Retries(), 0);
    if (echo == TSimEcho::ControlOnly) {
        EXPECT_GE(Obs.Resends(), 1);
    }
    EXPECT_EQ(Dev.ProgramMemory(), Padded(image));
    EXPECT_TRUE(Dev.ProgramEnded());
    if (echo == TSimEcho::Full) {
        std::vector<std::uint16_t> frames = {CMD_TEST_DEVICE};
        if (!udp)
            frames.push_back(CMD_SET_BAUD);
        frames.push_back(CMD_ISP_CONTROL);
        frames.insert(frames.end(), 5, CMD_WRITE_PROGRAM);
        frames.push_back(CMD_ISP_CONTROL);
        EXPECT_EQ(Commands(), frames);
        EXPECT_TRUE(Obs.Warnings().empty());
    }
    Dev.Reset();
    const auto data = Pattern(3 * BLOCK_SIZE - 168, 5);
    const TJobEnd download = Download(&data);
    ASSERT_TRUE(download.Done) << download.ErrorText;
    EXPECT_EQ(Dev.DataArea(), data);
    EXPECT_EQ(Dev.Baud(), LINK_OPEN_BAUD);
}

// Two transports with seven kinds each make 14 runs.
INSTANTIATE_TEST_SUITE_P(
    Transports, AnswerKinds,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(TSimEcho::Full, TSimEcho::ControlOnly, TSimEcho::None,
                                         TSimEcho::ZeroAddress, TSimEcho::Previous,
                                         TSimEcho::TestCommand, TSimEcho::TestOnly)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param) ? "Udp_" : "Serial_") +
               KindName(std::get<1>(info.param));
    });

} // namespace
} // namespace qx715::test
