// The job engine against an in-process port: job frame, end messages, parking, throttle.
#include "FakeComm.h"
#include "RecordingObserver.h"
#include "TempDir.h"
#include "link/engine/CommThread.h"
#include "link/protocol/Frame.h"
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

class Engine : public ::testing::Test {
protected:
    TRecordingObserver Obs;
    TJobRequest Req;
    TFakeComm *Comm = nullptr;
    std::unique_ptr<TCommThread> E;
    TTempDir Temp;
    std::filesystem::path Dir = Temp.Path();

    void SetUp() override {
        Req.TracePath = Temp.Folder() + "debug.log";
        Req.Settings.PortName = "fake0";
        Req.Settings.BaudRate = 9600;
        auto comm = std::make_unique<TFakeComm>();
        Comm = comm.get();
        E = std::make_unique<TCommThread>(Obs, std::move(comm));
    }
    void TearDown() override { E.reset(); }
    void Image(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        Req.Image = bytes;
    }
    void Start(std::uint8_t job) {
        Req.Job = job;
        E->StartJob(Req);
    }
    std::vector<std::uint16_t> Commands() {
        std::vector<std::uint16_t> c;
        for (const auto &f : Comm->Written())
            c.push_back(GetLe16(f.data() + 2));
        return c;
    }
};

TEST_F(Engine, UpdateWritesPaddedBlocksThenEndsProgramming) {
    Image(1000);
    Start(JOB_UPDATE_PROGRAM);
    const TJobEnd end = Obs.WaitEnd();
    EXPECT_TRUE(end.Done);
    const auto frames = Comm->Written();
    EXPECT_EQ(Commands(),
              (std::vector<std::uint16_t>{CMD_TEST_DEVICE, CMD_ISP_CONTROL, CMD_WRITE_PROGRAM,
                                          CMD_WRITE_PROGRAM, CMD_WRITE_PROGRAM, CMD_WRITE_PROGRAM,
                                          CMD_ISP_CONTROL}));
    const TBytes &last = frames[5];
    ASSERT_EQ(last.size(), 269u);
    EXPECT_EQ(GetLe32(last.data() + 4), 768u);
    EXPECT_TRUE(std::all_of(last.begin() + 12 + 232, last.begin() + 12 + 256,
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(GetLe32(frames[6].data() + 4), 0xFFFFFFFFu);
    EXPECT_EQ(Obs.Progress().back(), std::make_pair(1000, 1000));
}

TEST_F(Engine, NonStandardExceptionGivesResultKindTwoWithTheJobsFixedText) {
    struct TCase {
        std::uint8_t Job;
        const char *Text;
    };
    for (const TCase c :
         {TCase{JOB_UPDATE_PROGRAM, "UNKNOW ERROR"}, TCase{JOB_DOWNLOAD_FILES, "UNKNOWN ERROR"}}) {
        Comm->OnWrite = [](const TBytes &) { throw 42; };
        Start(c.Job);
        const TJobEnd end = Obs.WaitEnd();
        EXPECT_FALSE(end.Done);
        EXPECT_EQ(end.Result, JOB_RESULT_UNKNOWN);
        EXPECT_EQ(end.ErrorText, c.Text);
    }
}

TEST_F(Engine, PortThatWillNotOpenFailsWithItsOwnMessage) {
    Comm->FailOpen = true;
    Start(JOB_UPDATE_PROGRAM);
    const TJobEnd end = Obs.WaitEnd();
    EXPECT_EQ(end.Result, JOB_RESULT_ERROR);
    EXPECT_EQ(end.ErrorCode, ERR_OPEN_PORT);
    EXPECT_EQ(end.ErrorText, "Cannot open fake0: No such file or directory");
    EXPECT_TRUE(Comm->Written().empty());
    const auto events = Obs.Events();
    EXPECT_EQ(events.front(), "started");
    EXPECT_EQ(events.back(), "failed");
}

TEST_F(Engine, TraceThatCannotBeSavedIsReportedAndTheJobStillEnds) {
    Req.TracePath = (Dir / "no-such-folder" / "debug.log").string();
    Image(256);
    Start(JOB_UPDATE_PROGRAM);
    EXPECT_TRUE(Obs.WaitEnd().Done);
    ASSERT_EQ(Obs.TraceFailures().size(), 1u);
    EXPECT_NE(Obs.TraceFailures()[0].find("debug.log"), std::string::npos);
}

TEST_F(Engine, TraceIsSavedBeforeTheEndMessage) {
    Image(256);
    std::uintmax_t sizeAtDone = 0;
    Obs.OnDone = [this, &sizeAtDone] {
        sizeAtDone = std::filesystem::file_size(Dir / "debug.log");
    };
    Start(JOB_UPDATE_PROGRAM);
    EXPECT_TRUE(Obs.WaitEnd().Done);
    EXPECT_GT(sizeAtDone, 0u);
}

TEST_F(Engine, StartWhileDoneIsNotTakenNeitherDeadlocksNorLosesTheJob) {
    Obs.HoldEnd = true; // the front-end never takes this done
    Image(256);
    Start(JOB_UPDATE_PROGRAM);
    EXPECT_TRUE(Obs.WaitEnd().Done);
    Start(JOB_UPDATE_PROGRAM); // must return although the worker waits for the front-end
    EXPECT_TRUE(Obs.WaitEnd().Done);
    EXPECT_EQ(Obs.Ends(), 2);
}

TEST_F(Engine, WaitIdleReturnsOnceTheWorkerParksEvenWithDoneNotTaken) {
    Obs.HoldEnd = true;
    Image(256);
    Start(JOB_UPDATE_PROGRAM);
    EXPECT_TRUE(Obs.WaitEnd().Done);
    E->WaitIdle();
    EXPECT_FALSE(E->Busy());
}

TEST_F(Engine, StartsInQuickSuccessionRunOneAfterTheOther) {
    Image(256);
    for (int i = 0; i < 5; ++i)
        Start(JOB_UPDATE_PROGRAM);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Obs.WaitEnd().Done);
    const auto events = Obs.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "started"), 5);
    // Each job ends before the next one starts.
    int open = 0;
    for (const auto &ev : events) {
        if (ev == "started") {
            EXPECT_EQ(open, 0);
            ++open;
        }
        if (ev == "done")
            --open;
    }
}

TEST_F(Engine, CancelWhileIdleDoesNotCancelTheNextJob) {
    E->Cancel();
    Image(512);
    Start(JOB_UPDATE_PROGRAM);
    EXPECT_TRUE(Obs.WaitEnd().Done);
}

TEST_F(Engine, SilentDeviceTestFailsWithCommunicationError) {
    Comm->Device = [](const TBytes &) { return std::vector<TBytes>{}; };
    const auto t0 = std::chrono::steady_clock::now();
    Start(JOB_DOWNLOAD_FILES);
    const TJobEnd end = Obs.WaitEnd();
    EXPECT_EQ(end.ErrorCode, ERR_COMMUNICATION);
    EXPECT_EQ(end.ErrorText, "Device not ack");
    EXPECT_GE(end.At - t0, 600ms);
    EXPECT_LT(end.At - t0, 900ms);
}

// A rate the opened port cannot take is never asked of the instrument, which would move to it
// and leave the link deaf; the failure keeps the operators' text and names its cause.
TEST_F(Engine, RateThePortRefusesIsNeverSentToTheInstrument) {
    Comm->RefusedRates = {12345};
    Req.Settings.BaudRate = 12345;
    Image(256);
    Start(JOB_UPDATE_PROGRAM);
    const TJobEnd end = Obs.WaitEnd();
    EXPECT_EQ(end.ErrorCode, ERR_COMMUNICATION);
    EXPECT_EQ(end.ErrorText, "ERROR:SET BAUD RATE");
    EXPECT_EQ(end.Cause.Kind, TCauseKind::ckRate);
    EXPECT_EQ(end.Cause.Rate, 12345);
    EXPECT_EQ(end.Cause.Subject, "fake0");
    EXPECT_EQ(Commands(), std::vector<std::uint16_t>{CMD_TEST_DEVICE});
    EXPECT_EQ(Comm->BaudRate(), 9600);
    std::ifstream trace(Dir / "debug.log");
    const std::string text((std::istreambuf_iterator<char>(trace)), {});
    EXPECT_NE(text.find("RATE 12345 NOT SUPPORTED BY fake0 "), std::string::npos) << text;
    EXPECT_EQ(DecodeTrace(SplitTraceLines(text)).Unrecognised, 0) << text;
}

TEST_F(Engine, AnswerLongerThanTheCallersBufferIsCutNotOverrun) {
    // 300-byte answers to the 256-byte rooms of the programming-mode and rate steps.
    Comm->Device = [](const TBytes &request) {
        const std::uint16_t command = GetLe16(request.data() + 2);
        if (command == CMD_TEST_DEVICE)
            return AckEverything(request);
        return std::vector<TBytes>{SerialAnswer(command, TBytes(300, 0x41))};
    };
    Req.Settings.BaudRate = 115200;
    Image(256);
    Start(JOB_UPDATE_PROGRAM);
    EXPECT_TRUE(Obs.WaitEnd().Done);
}

TEST_F(Engine, BadIntegerTextInTheListFailsTheJob) {
    { std::ofstream(Dir / "a.bin") << "data"; }
    Req.Entries = {{(Dir / "a.bin").string(), "a", "$3G", "0"}};
    Start(JOB_DOWNLOAD_FILES);
    const TJobEnd end = Obs.WaitEnd();
    EXPECT_EQ(end.Result, JOB_RESULT_ERROR);
    EXPECT_EQ(end.ErrorText, "'$3G' is not a valid integer value");
    EXPECT_EQ(end.ErrorCode, ERR_NONE) << "the last exchange succeeded";
}

TEST_F(Engine, FileSentComesOnlyForAFileThatWentOutWhole) {
    { std::ofstream(Dir / "a.bin") << "data"; }
    { std::ofstream(Dir / "b.bin") << "skip"; }
    Req.Entries = {{(Dir / "a.bin").string(), "a", "$30", "0"},
                   {(Dir / "missing.bin").string(), "m", "$30", "0"},
                   {(Dir / "b.bin").string(), "-", "$30", "0"}};
    Start(JOB_DOWNLOAD_FILES);
    ASSERT_TRUE(Obs.WaitEnd().Done);
    EXPECT_EQ(Obs.FilesSent(), std::vector<std::string>{(Dir / "a.bin").string()});
    std::vector<TBytes> data;
    for (const TBytes &f : Comm->Written())
        if (GetLe16(f.data() + 2) == CMD_WRITE_DATA)
            data.emplace_back(f.begin() + 12, f.begin() + 16);
    EXPECT_EQ(data, (std::vector<TBytes>{{'d', 'a', 't', 'a'}}));
}

TEST_F(Engine, ProgressIsThrottledButAlwaysReportsTheEnd) {
    Image(std::size_t{256} * 600);
    const auto t0 = std::chrono::steady_clock::now();
    Start(JOB_UPDATE_PROGRAM);
    const TJobEnd end = Obs.WaitEnd();
    ASSERT_TRUE(end.Done);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end.At - t0).count();
    const auto progress = Obs.Progress();
    EXPECT_EQ(progress.back(), std::make_pair(256 * 600, 256 * 600));
    EXPECT_LE(static_cast<long long>(progress.size()), ms / 71 + 2) << "posts over " << ms << " ms";
}

// The probe job: the device test and nothing else, with the job's own acceptance, and no
// trace kept or written.
TEST(EngineProbe, TestsTheDeviceOnlyAndKeepsNoTrace) {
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
        TRecordingObserver obs;
        TTempDir temp;
        auto comm = std::make_unique<TFakeComm>();
        TFakeComm *port = comm.get();
        port->Device = c.Device;
        port->FailOpen = c.FailOpen;
        TCommThread engine(obs, std::move(comm));
        TJobRequest request;
        request.Job = JOB_PROBE_DEVICE;
        request.Settings = {"fake0", 115200, "", 0};
        request.TracePath = temp.Folder() + "debug.log";
        request.TraceOn = false;
        engine.StartJob(request);
        const TJobEnd end = obs.WaitEnd();
        EXPECT_EQ(end.Done, c.Done) << c.Name;
        EXPECT_EQ(end.ErrorCode, c.ErrorCode) << c.Name;
        const auto frames = port->Written();
        ASSERT_EQ(frames.size(), c.Frames) << c.Name;
        if (!frames.empty()) {
            EXPECT_EQ(GetLe16(frames[0].data() + 2), CMD_TEST_DEVICE) << c.Name;
        }
        EXPECT_EQ(port->BaudRate(), 9600) << c.Name;
        EXPECT_TRUE(engine.TraceLines().empty()) << c.Name;
        EXPECT_FALSE(std::filesystem::exists(temp.Path() / "debug.log")) << c.Name;
        EXPECT_FALSE(std::filesystem::exists(TracePartPath((temp.Path() / "debug.log").string())))
            << c.Name;
    }
}

TEST(EngineLife, NeverStartedEngineEndsCleanly) {
    TRecordingObserver obs;
    { TCommThread engine(obs, std::make_unique<TFakeComm>()); }
    EXPECT_TRUE(obs.Events().empty());
}

} // namespace

// A port that opened with a warning (a slow USB adapter): the warning follows the OPEN line
// in the trace and reaches the front-end once, and the job goes on.
TEST(EngineWarning, OpenWarningGoesToTraceAndFrontEnd) {
    TRecordingObserver obs;
    TTempDir temp;
    TJobRequest request;
    request.TracePath = temp.Folder() + "debug.log";
    request.Settings.PortName = "fake0";
    request.Settings.BaudRate = 9600;
    auto comm = std::make_unique<TFakeComm>();
    comm->OpenWarning = "fake0: slow adapter";
    TCommThread engine(obs, std::move(comm));
    request.Job = JOB_UPDATE_PROGRAM;
    request.Image.assign(300, 1);
    engine.StartJob(request);
    EXPECT_TRUE(obs.WaitEnd().Done);
    EXPECT_EQ(obs.Warnings(), std::vector<std::string>{"fake0: slow adapter"});
    const std::vector<std::string> lines = engine.TraceLines();
    const auto open = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
        return l.rfind("OPEN fake0", 0) == 0;
    });
    ASSERT_NE(open, lines.end());
    ASSERT_NE(open + 1, lines.end());
    EXPECT_EQ((open + 1)->rfind("WARNING fake0: slow adapter ", 0), 0u) << *(open + 1);
    EXPECT_EQ(DecodeTrace(lines).Unrecognised, 0) << "qx715 trace reads every line it writes";
}
