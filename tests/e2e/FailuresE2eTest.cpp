// Every failure of the link steps and the jobs, with its error code, text and duration.
#include "E2eFixture.h"

#include <thread>

using namespace qx715;
using namespace qx715::test;

namespace {

using K = sim::TSimFaultKind;

// One row of the table below: the faults set on the instrument, the job and rate to run, and the
// exact end expected.
struct TFailureCase {
    const char *Name;
    std::vector<sim::TSimFault> Faults;
    std::uint8_t Job;
    std::int32_t Baud;
    std::int32_t Code;
    const char *Text;
    TMs MinTime; // the response waits it must sit out
};

class Failure : public LinkE2e, public ::testing::WithParamInterface<TFailureCase> {};

// Runs one row from start to end. The time is checked from both sides: too short means a wait or a
// retry was skipped, too long means one was added.
TEST_P(Failure, EndsWithItsCodeTextAndWaits) {
    const TFailureCase &c = GetParam();
    // The faults have to be in place before the job starts, since some of them hit the very first
    // request.
    for (const auto &f : c.Faults)
        Dev.AddFault(f);
    UseSerial(c.Baud);
    const auto image = Pattern(1024);
    Req.Image = image;
    const auto file = Pattern(600);
    TMs took{};
    // Any job other than the update is run as a download of the 600 byte file.
    const TJobEnd end =
        c.Job == JOB_UPDATE_PROGRAM ? Update(image, &took) : Download(&file, "0", "data", &took);
    EXPECT_FALSE(end.Done);
    EXPECT_EQ(end.Result, JOB_RESULT_ERROR);
    EXPECT_EQ(end.ErrorCode, c.Code);
    EXPECT_EQ(end.ErrorText, c.Text);
    EXPECT_GE(took, c.MinTime);
    // The waits plus the fixed pauses and the blocks that went through, with room for a
    // loaded machine.
    EXPECT_LT(took, c.MinTime + 700ms);
}

// The time a serial step waits for its answer. The rows give their shortest duration as a multiple
// of it: three waits mean at least 1800 ms, and with the margin above less than 2500.
const TMs kWait{600};

// The multiples show which steps are tried again. Starting the program or data mode and writing a
// block sit out three waits, while the device test, the rate change and the closing command give
// up after one. A wrong tag is an answer, so it costs no wait. A fault with 1 in third place
// leaves the first CMD_ISP_CONTROL answered and hits the closing one, which is why that row
// expects another error than the refused mode. The late answer takes 2000 ms, longer than all
// three waits together.
INSTANTIATE_TEST_SUITE_P(Steps, Failure,
                         ::testing::Values(TFailureCase{"SilentDevice",
                                                        {{K::NoAnswer, -1, 0, -1}},
                                                        JOB_UPDATE_PROGRAM,
                                                        9600,
                                                        ERR_COMMUNICATION,
                                                        "Device not ack",
                                                        kWait},
                                           TFailureCase{"WrongTag",
                                                        {{K::WrongTag, CMD_TEST_DEVICE, 0, -1}},
                                                        JOB_UPDATE_PROGRAM,
                                                        9600,
                                                        ERR_TEST_DEVICE,
                                                        "ERROR: TEST DEVICE",
                                                        0ms},
                                           TFailureCase{"RateChangeNotAcknowledged",
                                                        {{K::NoAnswer, CMD_SET_BAUD, 0, -1}},
                                                        JOB_UPDATE_PROGRAM,
                                                        115200,
                                                        ERR_COMMUNICATION,
                                                        "ERROR:SET BAUD RATE",
                                                        kWait},
                                           TFailureCase{"ProgramModeRefused",
                                                        {{K::NoAnswer, CMD_ISP_CONTROL, 0, -1}},
                                                        JOB_UPDATE_PROGRAM,
                                                        9600,
                                                        ERR_START_ISP,
                                                        "ERROR: START ISP",
                                                        3 * kWait},
                                           TFailureCase{"DataModeRefused",
                                                        {{K::NoAnswer, CMD_ISP_CONTROL, 0, -1}},
                                                        JOB_DOWNLOAD_FILES,
                                                        9600,
                                                        ERR_START_ISP,
                                                        "ERROR: START ISP",
                                                        3 * kWait},
                                           TFailureCase{"BlockNeverAcknowledged",
                                                        {{K::NoAnswer, CMD_WRITE_PROGRAM, 2, -1}},
                                                        JOB_UPDATE_PROGRAM,
                                                        115200,
                                                        ERR_COMMUNICATION,
                                                        "Device not ack",
                                                        3 * kWait},
                                           TFailureCase{"DataBlockNeverAcknowledged",
                                                        {{K::NoAnswer, CMD_WRITE_DATA, 1, -1}},
                                                        JOB_DOWNLOAD_FILES,
                                                        57600,
                                                        ERR_COMMUNICATION,
                                                        "Device not ack",
                                                        3 * kWait},
                                           TFailureCase{"ClosingCommandNotAcknowledged",
                                                        {{K::NoAnswer, CMD_ISP_CONTROL, 1, -1}},
                                                        JOB_UPDATE_PROGRAM,
                                                        9600,
                                                        ERR_COMMUNICATION,
                                                        "Device not ack",
                                                        kWait},
                                           TFailureCase{"AnswersLaterThanTheWait",
                                                        {{K::Late, CMD_WRITE_PROGRAM, 0, -1, 2000}},
                                                        JOB_UPDATE_PROGRAM,
                                                        9600,
                                                        ERR_COMMUNICATION,
                                                        "Device not ack",
                                                        3 * kWait}),
                         [](const auto &info) { return std::string(info.param.Name); });

// The job counts as failed although the instrument holds all 1024 bytes: without the answer to the
// closing command the update is not taken as finished.
TEST_F(LinkE2e, ClosingCommandLostAfterTheWholeImageStillFails) {
    Dev.AddFault({K::NoAnswer, CMD_ISP_CONTROL, 1, -1});
    const auto image = Pattern(1024);
    EXPECT_FALSE(Update(image).Done);
    EXPECT_EQ(Dev.ProgramMemory(), image) << "every block was written";
}

TEST_F(LinkE2e, PortThatDoesNotExistFailsBeforeAnythingIsSent) {
    // A name inside the test's own folder, where no such port has been made. It replaces the
    // working port that SetUp filled in.
    Req.Settings.PortName = (Dir / "ttyNONE").string();
    TMs took{};
    const TJobEnd end = Update(Pattern(256), &took);
    EXPECT_EQ(end.ErrorCode, ERR_OPEN_PORT);
    EXPECT_NE(end.ErrorText.find("ttyNONE"), std::string::npos) << end.ErrorText;
    EXPECT_TRUE(Dev.Requests().empty());
    // Half of one response wait, so the job cannot have sat out any wait before it reported the
    // failure.
    EXPECT_LT(took, 300ms);
}

TEST_F(LinkE2e, UdpWithoutPeerFailsBeforeAnythingIsSent) {
    // Must come before the two lines below, because it fills in the host and port that they clear
    // again.
    UseUdp();
    Req.Settings.NetHost = "";
    Req.Settings.NetPort = 0;
    const TJobEnd end = Update(Pattern(256));
    EXPECT_EQ(end.ErrorCode, ERR_OPEN_PORT);
    EXPECT_NE(end.ErrorText.find("No UDP peer"), std::string::npos) << end.ErrorText;
    EXPECT_TRUE(Dev.Requests().empty());
}

// The waits over UDP are shorter than over serial: the job ends after at least 400 ms, where the
// same silence on the serial line costs 600.
TEST_F(LinkE2e, UdpSilentDeviceFailsAfterOneReceiveWait) {
    UseUdp();
    Dev.AddFault({K::NoAnswer, -1, 0, -1});
    TMs took{};
    const TJobEnd end = Update(Pattern(256), &took);
    EXPECT_EQ(end.ErrorCode, ERR_COMMUNICATION);
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 900ms);
}

TEST_F(LinkE2e, NextJobAfterAFailedOneSucceeds) {
    // Three unanswered requests are just enough to use up the three tries of the mode start, so
    // the first job fails there.
    Dev.AddFault({K::NoAnswer, CMD_ISP_CONTROL, 0, 3});
    EXPECT_EQ(Update(Pattern(512)).ErrorCode, ERR_START_ISP);
    // The instrument is reset and its faults are removed, but the engine is the same one: the test
    // shows that a failed job leaves nothing behind in it that stops the next.
    Dev.Reset();
    Dev.ClearFaults();
    const auto image = Pattern(512, 2);
    EXPECT_TRUE(Update(image).Done);
    EXPECT_EQ(Dev.ProgramMemory(), image);
}

// The parameter is true for UDP and false for serial, which the names given to the two runs
// follow.
class Cancel : public LinkE2e, public ::testing::WithParamInterface<bool> {};

TEST_P(Cancel, DuringABlockEndsWithinOneWaitAndSkipsTheClosingSteps) {
    const bool udp = GetParam();
    // Paced at 9600 baud a block takes about 30 ms, so the job is well under way. Datagrams
    // are not paced: there each block's answer comes 30 ms late (still within its wait), or
    // the job could be over before the cancel.
    if (udp) {
        UseUdp();
        Dev.AddFault({K::Late, CMD_WRITE_PROGRAM, 0, -1, 30});
    }
    Dev.SetOptions({false, true});
    // 64 blocks at about 30 ms each make a job of nearly two seconds, so a cancel after a few
    // requests falls well inside it.
    Req.Image = Pattern(std::size_t{256} * 64);
    Req.Job = JOB_UPDATE_PROGRAM;
    // The job is started directly, since the fixture's Update would only return after the end and
    // leave no moment to cancel in.
    E->StartJob(Req);
    // At most three requests come before the first block (the device test, a rate change and the
    // mode start), so with six the job is writing blocks.
    ASSERT_TRUE(Dev.WaitForRequests(6, 5s));
    const auto t0 = std::chrono::steady_clock::now();
    E->Cancel();
    const TJobEnd end = Obs.WaitEnd();
    // The engine may have to finish the wait it is in, so the limit is one wait plus 100 ms: 500
    // ms over UDP and 700 over serial.
    EXPECT_LT(end.At - t0, (udp ? 400ms : 600ms) + 100ms);
    EXPECT_EQ(end.ErrorCode, ERR_CANCELLED);
    EXPECT_EQ(end.ErrorText, "User Cancle");
    // A request sent just before the end may still be on its way to the instrument (a
    // datagram is handed over by another thread): what has arrived once that is done stays.
    std::this_thread::sleep_for(50ms);
    const std::size_t sent = Dev.Requests().size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Dev.Requests().size(), sent) << "nothing goes out after the end";
    // The closing command was left out, so the instrument never saw the program end, and the count
    // below shows that blocks were left unsent as well.
    EXPECT_FALSE(Dev.ProgramEnded());
    EXPECT_LT(CountOf(CMD_WRITE_PROGRAM), 64);
    // A cancelled job must report its end once, not a second time when the engine winds down.
    EXPECT_EQ(Obs.Ends(), 1);
    // The next job runs normally.
    Dev.Reset();
    // Back to the default options, so the next job runs without the pacing set above.
    Dev.SetOptions({});
    const auto image = Pattern(512);
    EXPECT_TRUE(Update(image).Done);
    EXPECT_EQ(Dev.ProgramMemory(), image);
}

INSTANTIATE_TEST_SUITE_P(Transports, Cancel, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Udp" : "Serial"; });

TEST_F(LinkE2e, CancelDuringRateChangeReportsTheRateError) {
    // The answer is held back for 500 ms, within the 600 ms wait, so there is time to cancel while
    // the engine is still waiting for it.
    Dev.AddFault({K::Late, CMD_SET_BAUD, 0, -1, 500});
    // A rate other than the 9600 of SetUp is needed, or there would be no rate change to
    // interrupt.
    UseSerial(115200);
    Req.Image = Pattern(256);
    Req.Job = JOB_UPDATE_PROGRAM;
    E->StartJob(Req);
    // The first request is the device test and the second the rate change, so from here on the
    // engine is waiting for the held answer.
    ASSERT_TRUE(Dev.WaitForRequests(2, 5s));
    E->Cancel();
    const TJobEnd end = Obs.WaitEnd();
    // Unlike a cancel during a block, this one does not end with ERR_CANCELLED: the rate change
    // that was cut short reports its own error, and that is what the caller gets.
    EXPECT_EQ(end.ErrorCode, ERR_COMMUNICATION);
    EXPECT_EQ(end.ErrorText, "ERROR:SET BAUD RATE");
}

} // namespace
