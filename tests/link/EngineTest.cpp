// The job engine's worker against an in-process port: job start, the hand-over of the end,
// parking, and a cancel that comes while no job runs.
#include "FakeComm.h"
#include "RecordingObserver.h"
#include "TempDir.h"
#include "link/engine/CommThread.h"
#include "link/protocol/Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace qx715;
using namespace qx715::test;

namespace {

class Engine : public ::testing::Test {
protected:
    TRecordingObserver Obs;
    TJobRequest Req;
    // Not owned: the port belongs to the engine, so this pointer is good only while E holds one.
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
};

TEST_F(Engine, TraceIsSavedBeforeTheEndMessage) {
    Image(256);
    std::uintmax_t sizeAtDone = 0;
    // The size is read inside the callback, because a look after WaitEnd could find a file that
    // was saved only after the message.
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
    // The count shows that the second job had an end of its own, and that the first was not lost.
    EXPECT_EQ(Obs.Ends(), 2);
}

TEST_F(Engine, WaitIdleReturnsOnceTheWorkerParksEvenWithDoneNotTaken) {
    Obs.HoldEnd = true;
    Image(256);
    Start(JOB_UPDATE_PROGRAM);
    EXPECT_TRUE(Obs.WaitEnd().Done);
    // Waiting for the worker to park must not depend on the front-end taking the end message,
    // which HoldEnd prevents here.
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
    // The counter is 1 between a start and its done, so a job that started early would find it at
    // 1 instead of 0.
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
    const auto frames = Comm->Written();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(GetLe16(frames.back().data() + 2), CMD_ISP_CONTROL);
    EXPECT_EQ(GetLe32(frames.back().data() + 4), ISP_END_PROGRAM) << "the closing command went";
}

// The destructor has to end an engine that never had a job, without hanging and without telling
// the observer anything.
TEST(EngineLife, NeverStartedEngineEndsCleanly) {
    TRecordingObserver obs;
    { TCommThread engine(obs, std::make_unique<TFakeComm>()); }
    EXPECT_TRUE(obs.Events().empty());
}

} // namespace
