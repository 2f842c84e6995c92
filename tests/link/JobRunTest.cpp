// One job run on the test's own thread against an in-process port: the steps, the error code
// each failing step ends the job with, the job frame, the trace and the throttled progress.
#include "link/engine/JobRun.h"
#include "FakeComm.h"
#include "RecordingObserver.h"
#include "TempDir.h"
#include "link/protocol/Frame.h"
#include "link/trace/TraceDecode.h"
#include "link/transport/SerialTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

using namespace qx715;
using namespace qx715::test;
using namespace std::chrono_literals;

namespace {

// Records every event; when asked, cancels the job at its first progress report, as an
// operator who presses the button while the blocks go out.
class TStepSink final : public TJobSink {
public:
    TRecordingObserver Obs;
    std::atomic<bool> Cancelled{false};
    bool CancelAtProgress = false;

    void JobEvent(const TJobEvent &event) override {
        if (CancelAtProgress && std::holds_alternative<TJobProgress>(event))
            Cancelled = true;
        Obs.JobEvent(event);
    }
};

// A job run over the serial link to a scripted device, on the real clock.
struct TRunRig {
    TStepSink Sink;
    TFakeComm Comm;
    TJobRun Run{Sink, TLinkTime::Real(), Sink.Cancelled};
    TSerialTransport Link{Comm, Run.Trace(), Sink.Cancelled};
    TTempDir Temp;
    TJobRequest Req;
    TLinkTimings Timings;

    TRunRig() {
        Req.TracePath = Temp.Folder() + "debug.log";
        Req.Settings.PortName = "fake0";
        Req.Settings.BaudRate = 9600;
    }
    void Image(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        Req.Image = bytes;
    }
    // A download file of size bytes in the rig's folder.
    std::string File(const std::string &name, std::size_t size) {
        const std::string path = Temp / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'd');
        return path;
    }
    TJobEnd RunJob(std::uint8_t job) {
        Req.Job = job;
        Sink.Obs.JobEvent(Run.Run(Req, Link, Timings));
        return Sink.Obs.WaitEnd();
    }
    std::vector<std::uint16_t> Commands() {
        std::vector<std::uint16_t> c;
        for (const auto &f : Comm.Written())
            c.push_back(GetLe16(f.data() + 2));
        return c;
    }
};

// A device that answers everything but the requests for command at address.
std::function<std::vector<TBytes>(const TBytes &)> SilentTo(std::uint16_t command,
                                                            std::uint32_t address) {
    return [command, address](const TBytes &request) {
        if (GetLe16(request.data() + 2) == command && GetLe32(request.data() + 4) == address)
            return std::vector<TBytes>{};
        return AckEverything(request);
    };
}

constexpr std::uint16_t TEST = CMD_TEST_DEVICE, BAUD = CMD_SET_BAUD, ISP = CMD_ISP_CONTROL,
                        PROG = CMD_WRITE_PROGRAM, DATA = CMD_WRITE_DATA;

// Each step that can fail, at the point it fails: the result kind and error code the job ends
// with, and how far the instrument got, which shows the fault fired where it was meant to.
TEST(JobRunSteps, EachFailingStepEndsTheJobWithItsOwnErrorCode) {
    struct TCase {
        const char *Step;
        std::uint8_t Job;
        std::function<void(TRunRig &)> Fault;
        std::int32_t Result;
        std::int32_t Code;
        std::vector<std::uint16_t> Received;
    };
    const auto silent = [](std::uint16_t command, std::uint32_t address) {
        return [command, address](TRunRig &r) { r.Comm.Device = SilentTo(command, address); };
    };
    const auto throwing = [](const std::function<void()> &raise) {
        return [raise](TRunRig &r) {
            r.Comm.OnWrite = [raise](const TBytes &request) {
                if (GetLe16(request.data() + 2) == PROG)
                    raise();
            };
        };
    };
    const std::uint8_t UPDATE = JOB_UPDATE_PROGRAM, DOWNLOAD = JOB_DOWNLOAD_FILES;
    const std::int32_t FAILED = JOB_RESULT_ERROR;
    const TCase cases[] = {
        {"port will not open",
         UPDATE,
         [](TRunRig &r) { r.Comm.FailOpen = true; },
         FAILED,
         ERR_OPEN_PORT,
         {}},
        {"device test unanswered", UPDATE, silent(TEST, 0), FAILED, ERR_COMMUNICATION, {TEST}},
        {"device with another tag",
         UPDATE,
         [](TRunRig &r) {
             r.Comm.Device = [](const TBytes &request) {
                 return std::vector<TBytes>{EchoAnswer(request, {'X', 'P', 'C', ' '})};
             };
         },
         FAILED,
         ERR_TEST_DEVICE,
         {TEST}},
        {"rate the port refuses",
         UPDATE,
         [](TRunRig &r) { r.Comm.RefusedRates = {57600}; },
         FAILED,
         ERR_COMMUNICATION,
         {TEST}},
        {"rate change unanswered",
         UPDATE,
         silent(BAUD, 57600),
         FAILED,
         ERR_COMMUNICATION,
         {TEST, BAUD}},
        {"programming mode unanswered",
         UPDATE,
         silent(ISP, ISP_PROGRAM),
         FAILED,
         ERR_START_ISP,
         {TEST, BAUD, ISP, ISP, ISP}},
        {"second block unanswered",
         UPDATE,
         silent(PROG, 256),
         FAILED,
         ERR_COMMUNICATION,
         {TEST, BAUD, ISP, PROG, PROG, PROG, PROG}},
        {"closing command unanswered",
         UPDATE,
         silent(ISP, ISP_END_PROGRAM),
         FAILED,
         ERR_COMMUNICATION,
         {TEST, BAUD, ISP, PROG, PROG, ISP}},
        {"cancel after the first block",
         UPDATE,
         [](TRunRig &r) { r.Sink.CancelAtProgress = true; },
         FAILED,
         ERR_CANCELLED,
         {TEST, BAUD, ISP, PROG, PROG}},
        {"socket error writing a block",
         UPDATE,
         throwing([] { throw std::runtime_error("write failed"); }),
         FAILED,
         ERR_NONE,
         {TEST, BAUD, ISP}},
        {"foreign exception writing a block",
         UPDATE,
         throwing([] { throw 42; }),
         JOB_RESULT_UNKNOWN,
         ERR_NONE,
         {TEST, BAUD, ISP}},
        {"data mode unanswered",
         DOWNLOAD,
         silent(ISP, ISP_DATA),
         FAILED,
         ERR_START_ISP,
         {TEST, BAUD, ISP, ISP, ISP}},
        {"data block unanswered",
         DOWNLOAD,
         silent(DATA, 256),
         FAILED,
         ERR_COMMUNICATION,
         {TEST, BAUD, ISP, DATA, DATA, DATA, DATA}},
        {"switch back unanswered",
         DOWNLOAD,
         silent(BAUD, LINK_OPEN_BAUD),
         FAILED,
         ERR_COMMUNICATION,
         {TEST, BAUD, ISP, DATA, DATA, BAUD}},
        {"command that is no integer",
         DOWNLOAD,
         [](TRunRig &r) { r.Req.Entries[0].Command = "$3G"; },
         FAILED,
         ERR_NONE,
         {TEST, BAUD, ISP}},
        {"file that cannot be loaded",
         DOWNLOAD,
         [](TRunRig &r) { r.Req.Entries[0].FileName = r.Temp.Folder(); },
         FAILED,
         ERR_NONE,
         {}},
    };
    for (const TCase &c : cases) {
        TRunRig rig;
        rig.Timings.ResponseWaitMs = 200;
        rig.Timings.PauseMs = 1;
        rig.Req.Settings.BaudRate = 57600;
        rig.Image(512);
        rig.Req.Entries = {{rig.File("lines.bin", 300), "lines", "$30", "0"}};
        c.Fault(rig);
        const TJobEnd end = rig.RunJob(c.Job);
        EXPECT_FALSE(end.Done) << c.Step;
        EXPECT_EQ(end.Result, c.Result) << c.Step;
        EXPECT_EQ(end.ErrorCode, c.Code) << c.Step;
        EXPECT_EQ(rig.Run.ErrorCode(), c.Code) << c.Step;
        EXPECT_EQ(rig.Commands(), c.Received) << c.Step;
    }
}

// The code of a failure that has none of its own is the step's, not the previous job's.
TEST(JobRunSteps, ErrorCodeOfAFailedJobDoesNotLeakIntoTheNext) {
    TRunRig rig;
    rig.Timings.PauseMs = 1;
    rig.Comm.Device = [](const TBytes &request) {
        return std::vector<TBytes>{EchoAnswer(request, {'X', 'P', 'C', ' '})};
    };
    EXPECT_EQ(rig.RunJob(JOB_PROBE_DEVICE).ErrorCode, ERR_TEST_DEVICE);

    rig.Req.Entries = {{rig.Temp.Folder(), "folder", "$30", "0"}};
    const TJobEnd unloadable = rig.RunJob(JOB_DOWNLOAD_FILES);
    EXPECT_EQ(unloadable.Result, JOB_RESULT_ERROR);
    EXPECT_EQ(unloadable.ErrorCode, ERR_NONE);
    EXPECT_EQ(rig.Commands(), std::vector<std::uint16_t>{TEST}) << "only the first job's test";

    rig.Comm.Device = AckEverything;
    rig.Image(256);
    EXPECT_TRUE(rig.RunJob(JOB_UPDATE_PROGRAM).Done);
    EXPECT_EQ(rig.Run.ErrorCode(), ERR_NONE);
}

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
