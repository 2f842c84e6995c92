// The error code each failing step ends a job with, and that a failed job's code stays its own.
#include "JobRunRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace qx715;
using namespace qx715::test;

namespace {

// A device that answers everything but the requests for command at address.
std::function<std::vector<TBytes>(const TBytes &)> SilentTo(std::uint16_t command,
                                                            std::uint32_t address) {
    return [command, address](const TBytes &request) {
        if (GetLe16(request.data() + 2) == command && GetLe32(request.data() + 4) == address)
            return std::vector<TBytes>{};
        return AckEverything(request);
    };
}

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

} // namespace
