// One job run on the test's own thread against an in-process port: the steps, the job frame,
// the trace and the throttled progress.
#include "JobRunRig.h"
#include "link/trace/TraceDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace qx715;
using namespace qx715::test;
using namespace std::chrono_literals;

namespace {

TEST(JobRunSteps, UpdateWritesPaddedBlocksThenEndsProgramming) {
    TRunRig rig;
    rig.Image(1000);
    const TJobEnd end = rig.RunJob(JOB_UPDATE_PROGRAM);
    EXPECT_TRUE(end.Done);
    const auto frames = rig.Comm.Written();
    EXPECT_EQ(rig.Commands(), (std::vector<std::uint16_t>{TEST, ISP, PROG, PROG, PROG, PROG, ISP}));
    const TBytes &last = frames[5];
    ASSERT_EQ(last.size(), 269u);
    EXPECT_EQ(GetLe32(last.data() + 4), 768u);
    EXPECT_TRUE(std::all_of(last.begin() + 12 + 232, last.begin() + 12 + 256,
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(GetLe32(frames[6].data() + 4), 0xFFFFFFFFu);
    EXPECT_EQ(rig.Sink.Obs.Progress().back(), std::make_pair(1000, 1000));
}

TEST(JobRunSteps, NonStandardExceptionGivesResultKindTwoWithTheJobsFixedText) {
    struct TCase {
        std::uint8_t Job;
        const char *Text;
    };
    for (const TCase c :
         {TCase{JOB_UPDATE_PROGRAM, "UNKNOW ERROR"}, TCase{JOB_DOWNLOAD_FILES, "UNKNOWN ERROR"}}) {
        TRunRig rig;
        rig.Comm.OnWrite = [](const TBytes &) { throw 42; };
        const TJobEnd end = rig.RunJob(c.Job);
        EXPECT_FALSE(end.Done);
        EXPECT_EQ(end.Result, JOB_RESULT_UNKNOWN);
        EXPECT_EQ(end.ErrorText, c.Text);
    }
}

TEST(JobRunSteps, PortThatWillNotOpenFailsWithItsOwnMessage) {
    TRunRig rig;
    rig.Comm.FailOpen = true;
    const TJobEnd end = rig.RunJob(JOB_UPDATE_PROGRAM);
    EXPECT_EQ(end.Result, JOB_RESULT_ERROR);
    EXPECT_EQ(end.ErrorCode, ERR_OPEN_PORT);
    EXPECT_EQ(end.ErrorText, "Cannot open fake0: No such file or directory");
    EXPECT_TRUE(rig.Comm.Written().empty());
    const auto events = rig.Sink.Obs.Events();
    EXPECT_EQ(events.front(), "started");
    EXPECT_EQ(events.back(), "failed");
}

TEST(JobRunSteps, TraceThatCannotBeSavedIsReportedAndTheJobStillEnds) {
    TRunRig rig;
    rig.Req.TracePath = (rig.Temp.Path() / "no-such-folder" / "debug.log").string();
    rig.Image(256);
    EXPECT_TRUE(rig.RunJob(JOB_UPDATE_PROGRAM).Done);
    ASSERT_EQ(rig.Sink.Obs.TraceFailures().size(), 1u);
    EXPECT_NE(rig.Sink.Obs.TraceFailures()[0].find("debug.log"), std::string::npos);
}

TEST(JobRunSteps, SilentDeviceTestFailsWithCommunicationErrorAfterOneWait) {
    TRunRig rig;
    rig.Comm.Device = [](const TBytes &) { return std::vector<TBytes>{}; };
    const auto t0 = std::chrono::steady_clock::now();
    const TJobEnd end = rig.RunJob(JOB_DOWNLOAD_FILES);
    EXPECT_EQ(end.ErrorCode, ERR_COMMUNICATION);
    EXPECT_EQ(end.ErrorText, "Device not ack");
    EXPECT_GE(end.At - t0, 600ms);
    EXPECT_LT(end.At - t0, 900ms);
}

// The device test's answer came in two pieces within its wait, but the job's thread was held
// past the wait after reading the first: the second is in the port and is read before the
// wait is judged over, so the one attempt the device test has is not lost.
TEST(JobRunSteps, AnAnswerWaitingInThePortWhenTheThreadWakesLateIsTaken) {
    TRunRig rig;
    rig.Comm.Device = [](const TBytes &request) {
        const TBytes answer = AckEverything(request).front();
        return std::vector<TBytes>{TBytes(answer.begin(), answer.begin() + 5),
                                   TBytes(answer.begin() + 5, answer.end())};
    };
    rig.Comm.HoldAfterFirstRead = 700ms;
    rig.Req.TraceOn = false;
    const TJobEnd end = rig.RunJob(JOB_PROBE_DEVICE);
    EXPECT_TRUE(end.Done) << end.ErrorText;
    EXPECT_EQ(rig.Commands(), (std::vector<std::uint16_t>{TEST}));
    EXPECT_EQ(rig.Sink.Obs.Retries(), 0);
}

// A rate the opened port cannot take is never asked of the instrument, which would move to it
// and leave the link deaf; the failure keeps the operators' text and names its cause.
TEST(JobRunSteps, RateThePortRefusesIsNeverSentToTheInstrument) {
    TRunRig rig;
    rig.Comm.RefusedRates = {12345};
    rig.Req.Settings.BaudRate = 12345;
    rig.Image(256);
    const TJobEnd end = rig.RunJob(JOB_UPDATE_PROGRAM);
    EXPECT_EQ(end.ErrorCode, ERR_COMMUNICATION);
    EXPECT_EQ(end.ErrorText, "ERROR:SET BAUD RATE");
    EXPECT_EQ(end.Cause.Kind, TCauseKind::ckRate);
    EXPECT_EQ(end.Cause.Rate, 12345);
    EXPECT_EQ(end.Cause.Subject, "fake0");
    EXPECT_EQ(rig.Commands(), std::vector<std::uint16_t>{TEST});
    EXPECT_EQ(rig.Comm.BaudRate(), 9600);
    std::ifstream trace(rig.Temp.Path() / "debug.log");
    const std::string text((std::istreambuf_iterator<char>(trace)), {});
    EXPECT_NE(text.find("RATE 12345 NOT SUPPORTED BY fake0 "), std::string::npos) << text;
    EXPECT_EQ(DecodeTrace(SplitTraceLines(text)).Unrecognised, 0) << text;
}

TEST(JobRunSteps, AnswerLongerThanTheCallersBufferIsCutNotOverrun) {
    TRunRig rig;
    // 300-byte answers to the 256-byte rooms of the programming-mode and rate steps.
    rig.Comm.Device = [](const TBytes &request) {
        const std::uint16_t command = GetLe16(request.data() + 2);
        if (command == CMD_TEST_DEVICE)
            return AckEverything(request);
        return std::vector<TBytes>{SerialAnswer(command, TBytes(300, 0x41))};
    };
    rig.Req.Settings.BaudRate = 115200;
    rig.Image(256);
    EXPECT_TRUE(rig.RunJob(JOB_UPDATE_PROGRAM).Done);
    EXPECT_EQ(rig.Comm.BaudRate(), 115200);
    EXPECT_EQ(rig.Commands(), (std::vector<std::uint16_t>{TEST, BAUD, ISP, PROG, ISP}));
}

TEST(JobRunSteps, BadIntegerTextInTheListFailsTheJob) {
    TRunRig rig;
    rig.Req.Entries = {{rig.File("a.bin", 4), "a", "$3G", "0"}};
    const TJobEnd end = rig.RunJob(JOB_DOWNLOAD_FILES);
    EXPECT_EQ(end.Result, JOB_RESULT_ERROR);
    EXPECT_EQ(end.ErrorText, "'$3G' is not a valid integer value");
    EXPECT_EQ(end.ErrorCode, ERR_NONE) << "the last exchange succeeded";
}

TEST(JobRunSteps, FileSentComesOnlyForAFileThatWentOutWhole) {
    TRunRig rig;
    const std::string a = rig.File("a.bin", 4);
    rig.Req.Entries = {{a, "a", "$30", "0"},
                       {rig.Temp / "missing.bin", "m", "$30", "0"},
                       {rig.File("b.bin", 4), "-", "$30", "0"}};
    ASSERT_TRUE(rig.RunJob(JOB_DOWNLOAD_FILES).Done);
    EXPECT_EQ(rig.Sink.Obs.FilesSent(), std::vector<std::string>{a});
    std::vector<TBytes> data;
    for (const TBytes &f : rig.Comm.Written())
        if (GetLe16(f.data() + 2) == CMD_WRITE_DATA)
            data.emplace_back(f.begin() + 12, f.begin() + 16);
    EXPECT_EQ(data, (std::vector<TBytes>{{'d', 'd', 'd', 'd'}}));
}

TEST(JobRunSteps, ProgressIsThrottledButAlwaysReportsTheEnd) {
    TRunRig rig;
    rig.Image(std::size_t{256} * 600);
    const auto t0 = std::chrono::steady_clock::now();
    const TJobEnd end = rig.RunJob(JOB_UPDATE_PROGRAM);
    ASSERT_TRUE(end.Done);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end.At - t0).count();
    const auto progress = rig.Sink.Obs.Progress();
    EXPECT_EQ(progress.back(), std::make_pair(256 * 600, 256 * 600));
    EXPECT_LE(static_cast<long long>(progress.size()), ms / 71 + 2) << "posts over " << ms << " ms";
}

// The probe job: the device test and nothing else, with the job's own acceptance, and no
// trace kept or written.
TEST(JobRunProbe, TestsTheDeviceOnlyAndKeepsNoTrace) {
    struct TCase {
        const char *Name;
        std::function<std::vector<TBytes>(const TBytes &)> Device;
        bool FailOpen;
        bool Done;
        std::int32_t ErrorCode;
        std::size_t Frames;
    };
    const auto answer = [](const TBytes &payload) {
        return [payload](const TBytes &request) {
            return std::vector<TBytes>{EchoAnswer(request, payload)};
        };
    };
    const TCase cases[] = {
        {"tagged", AckEverything, false, true, ERR_NONE, 1},
        {"wrong tag", answer({'X', 'P', 'C', ' ', '2'}), false, false, ERR_TEST_DEVICE, 1},
        {"shorter than the tag", answer({'L', 'P'}), false, false, ERR_TEST_DEVICE, 1},
        {"silent", [](const TBytes &) { return std::vector<TBytes>{}; }, false, false,
         ERR_COMMUNICATION, 1},
        {"port will not open", AckEverything, true, false, ERR_OPEN_PORT, 0},
    };
    for (const TCase &c : cases) {
        TRunRig rig;
        rig.Comm.Device = c.Device;
        rig.Comm.FailOpen = c.FailOpen;
        rig.Req.Settings = {"fake0", 115200, "", 0};
        rig.Req.TraceOn = false;
        const TJobEnd end = rig.RunJob(JOB_PROBE_DEVICE);
        EXPECT_EQ(end.Done, c.Done) << c.Name;
        EXPECT_EQ(end.ErrorCode, c.ErrorCode) << c.Name;
        const auto frames = rig.Comm.Written();
        ASSERT_EQ(frames.size(), c.Frames) << c.Name;
        if (!frames.empty()) {
            EXPECT_EQ(GetLe16(frames[0].data() + 2), CMD_TEST_DEVICE) << c.Name;
        }
        EXPECT_EQ(rig.Comm.BaudRate(), 9600) << c.Name;
        EXPECT_TRUE(rig.Run.TraceLines().empty()) << c.Name;
        const auto trace = rig.Temp.Path() / "debug.log";
        EXPECT_FALSE(std::filesystem::exists(trace)) << c.Name;
        EXPECT_FALSE(std::filesystem::exists(TracePartPath(trace.string()))) << c.Name;
    }
}

// A port that opened with a warning (a slow USB adapter): the warning follows the OPEN line
// in the trace and reaches the front-end once, and the job goes on.
TEST(JobRunWarning, OpenWarningGoesToTraceAndFrontEnd) {
    TRunRig rig;
    rig.Comm.OpenWarning = "fake0: slow adapter";
    rig.Req.Image.assign(300, 1);
    EXPECT_TRUE(rig.RunJob(JOB_UPDATE_PROGRAM).Done);
    EXPECT_EQ(rig.Sink.Obs.Warnings(), std::vector<std::string>{"fake0: slow adapter"});
    const std::vector<std::string> lines = rig.Run.TraceLines();
    const auto open = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
        return l.rfind("OPEN fake0", 0) == 0;
    });
    ASSERT_NE(open, lines.end());
    ASSERT_NE(open + 1, lines.end());
    EXPECT_EQ((open + 1)->rfind("WARNING fake0: slow adapter ", 0), 0u) << *(open + 1);
    EXPECT_EQ(DecodeTrace(lines).Unrecognised, 0) << "qx715 trace reads every line it writes";
}

} // namespace
