// Short versions of the reliability trials; ./run.sh reliability runs the long ones.
#include "Scenarios.h"

#include <gtest/gtest.h>

using namespace qx715;
using namespace qx715::test;

namespace {

// Runs the trials of Scenarios.h with few seeds as GoogleTest cases, printing a failed trial's own
// reason. The clean run check matters to the rest, because the fault cases take their frames and
// expected codes from the same plan. The expectations do not stop a test, so the remaining frames
// and seeds still run after a failure.
TEST(Reliability, CleanRunsHaveThePlannedFrames) {
    for (const std::uint8_t job : {JOB_UPDATE_PROGRAM, JOB_DOWNLOAD_FILES}) {
        const TTrial t = CleanRunMatchesPlan(job);
        EXPECT_TRUE(t.Passed) << t.Why;
    }
}

struct TFaultCase {
    std::uint8_t Job;
    TFrameFault Fault;
};

class FaultAtEveryFrame : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(FaultAtEveryFrame, OutcomeFollowsTheRules) {
    const auto [job, fault] = GetParam();
    const std::size_t frames = CleanPlan(job).size();
    // Covers 19 frames for the update and 7 for the download, each trial on a rig of its own.
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const TTrial t = FaultAtFrame(job, frame, fault);
        EXPECT_TRUE(t.Passed) << t.Why;
    }
}

// Two jobs by eight kinds of fault give 16 cases; a new kind joins in through AllFrameFaults.
std::vector<TFaultCase> AllCases() {
    std::vector<TFaultCase> cases;
    for (const std::uint8_t job : {JOB_UPDATE_PROGRAM, JOB_DOWNLOAD_FILES})
        for (const TFrameFault f : AllFrameFaults())
            cases.push_back({job, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAtEveryFrame, ::testing::ValuesIn(AllCases()),
                         [](const auto &info) {
                             std::string name =
                                 std::string(info.param.Job == JOB_UPDATE_PROGRAM ? "Update_"
                                                                                  : "Download_") +
                                 FaultName(info.param.Fault);
                             // GoogleTest takes only letters, digits and underscores here, so
                             // "Update_no answer" becomes "Update_no_answer".
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(Reliability, UnplugAtRandomBlocks) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const TTrial t = UnplugAtRandomBlock(seed);
        EXPECT_TRUE(t.Passed) << t.Why;
    }
}

class CancelStorm : public ::testing::TestWithParam<std::tuple<bool, std::uint8_t>> {};

TEST_P(CancelStorm, EveryJobEndsQuicklyWithTheNoticingStepsCode) {
    const auto [udp, job] = GetParam();
    // Fixed seeds repeat the same random draws, though the delay drawn also depends on the
    // measured job length. Four cases of 8 seeds make 32 cancels.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const TTrial t = CancelAtRandomMoment(udp, job, seed);
        EXPECT_TRUE(t.Passed) << t.Why;
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, CancelStorm,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(JOB_UPDATE_PROGRAM,
                                                              JOB_DOWNLOAD_FILES)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ? "Udp" : "Serial") +
                                    (std::get<1>(info.param) == JOB_UPDATE_PROGRAM ? "Update"
                                                                                   : "Download");
                         });

TEST(Reliability, RandomDoubleFaultsNeverGiveAFalseSuccess) {
    for (const TTrial &t :
         RunParallel(1, 48, [](unsigned seed) { return DoubleFault(seed, sim::TSimEcho::Full); }))
        EXPECT_TRUE(t.Passed) << t.Why;
}

TEST(Reliability, SoakLeavesNoGrowth) {
    // An even count gives 30 updates and 30 downloads, after the warm-up job that Soak leaves out
    // of its figures.
    const TSoakFigures f = Soak(60);
    EXPECT_EQ(f.Failed, 0);
    EXPECT_EQ(f.FdGrowth, 0);
    EXPECT_EQ(f.ThreadGrowth, 0);
    // Descriptors and threads are checked in every build, memory only where the figure means
    // something.
    if (kResidentMemoryTells) {
        EXPECT_LT(f.ResidentGrowthKiB, 1024);
    }
}

} // namespace
