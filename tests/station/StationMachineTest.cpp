// The station's rules, stepped by hand: each row is a sequence of events with the actions each
// one must give and the slots' states after the last. The rules the README states for the
// station are rows here.
#include "StationMachineDriver.h"

#include "station/ExitStatus.h"

#include <gtest/gtest.h>

namespace qx715::test {
namespace {

struct TStep {
    const char *Event;
    const char *Actions;
};

struct TScenario {
    const char *Name;
    TStationRules Rules;
    std::vector<TStep> Steps;
    const char *States; // after the last step
    bool Finished;
    int ExitStatus;
};

TStationRules Max(int max) {
    TStationRules rules;
    rules.Max = max;
    return rules;
}

TStationRules Idle() {
    TStationRules rules;
    rules.IdleProbe = true;
    rules.IdleProbeGap = std::chrono::milliseconds(2000);
    return rules;
}

// The window's: a stop waits for a start.
TStationRules Window(bool idle = false) {
    TStationRules rules = idle ? Idle() : TStationRules{};
    rules.StopWaitsForStart = true;
    return rules;
}

const int FAILED_COMM = JobExitStatus(1, -2);

const std::vector<TScenario> SCENARIOS = {
    {"AnInstrumentIsProbedFlashedAndLogged",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A started", "started 0"},
      {"job A progress", "progress 0"},
      {"job A retry", "retry 0"},
      {"job A warning", "warning 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"-A", "gone 0"}},
     "0:ok",
     false,
     EXIT_OK},
    {"AnInstrumentLeftConnectedIsNotFlashedAgain",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"tick 60000", ""}, // no probes of idle ports without --watch-idle
      {"-A", "gone 0"},
      {"+A", "appeared 1 probe 1"}},
     "0:ok 1:probing",
     false,
     EXIT_OK},
    {"DevicesThatAreNotTheInstrumentGetARowAndNoJob",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"+B", "appeared 1 probe 1"},
      {"+C", "appeared 2 probe 2"},
      {"probed A other", "ended 0:not the instrument log 0"},
      {"probed B none", "ended 1:no answer log 1"},
      {"probed C cannot", "ended 2:cannot open log 2"}},
     "0:not the instrument 1:no answer 2:cannot open",
     false,
     EXIT_OK},
    {"UnpluggedMidJobEndsAsPortWentAway",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A started", "started 0"},
      {"-A", "cancel 0 gone 0"},
      {"job A cancelled", "ended 0:unplugged log 0"}},
     "0:unplugged",
     false,
     FAILED_COMM},
    {"UnpluggedWhileProbing",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"-A", "gone 0"},
      {"probed A instrument", "ended 0:unplugged log 0"}},
     "0:unplugged",
     false,
     FAILED_COMM},
    {"ARePlugDuringAJobEndsTheOldOneAndProbesTheNew",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"+A", "cancel 0 gone 0 appeared 1"}, // its probe waits for the port
      {"job A cancelled", "ended 0:unplugged log 0 probe 1"},
      {"probed A instrument", "start 1"},
      {"job A ok", "ended 1:ok log 1"}},
     "0:unplugged 1:ok",
     false,
     FAILED_COMM},
    {"ARePlugThenAPullWhileTheOldJobEnds",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"+A", "cancel 0 gone 0 appeared 1"},
      {"-A", "gone 1"},
      {"job A cancelled", "ended 0:unplugged log 0 ended 1:unplugged log 1"}},
     "0:unplugged 1:unplugged",
     false,
     FAILED_COMM},
    {"MaxReachedHoldsTheNextUntilAJobEnds",
     Max(2),
     {{"+A", "appeared 0 probe 0"},
      {"+B", "appeared 1 probe 1"},
      {"+C", "appeared 2 probe 2"},
      {"probed A instrument", "start 0"},
      {"probed B instrument", "start 1"},
      {"probed C instrument", "ended 2:not started"},
      {"job A failed", "ended 0:failed log 0 start 2"},
      {"job B ok", "ended 1:ok log 1"},
      {"job C ok", "ended 2:ok log 2"}},
     "0:failed 1:ok 2:ok",
     true,
     EXIT_OK},
    {"MaxMetEndsTheStationAndTheHeldGetTheirRows",
     Max(1),
     {{"+A", "appeared 0 probe 0"},
      {"+B", "appeared 1 probe 1"},
      {"probed A instrument", "start 0"},
      {"probed B instrument", "ended 1:not started"},
      {"job A ok", "ended 0:ok log 0"},
      {"finish", "log 1"}},
     "0:ok 1:not started",
     true,
     EXIT_OK},
    {"AHeldInstrumentPulledGetsItsRowThen",
     Max(1),
     {{"+A", "appeared 0 probe 0"},
      {"+B", "appeared 1 probe 1"},
      {"probed A instrument", "start 0"},
      {"probed B instrument", "ended 1:not started"},
      {"-B", "gone 1 log 1"},
      {"job A ok", "ended 0:ok log 0"},
      {"finish", ""}},
     "0:ok 1:not started",
     true,
     EXIT_OK},
    {"IdleProbeSilentThenAnsweringIsANewInstrument",
     Idle(),
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"tick 0", "idle-probe 0"},
      {"probed A instrument", ""}, // the same instrument, still in the fixture
      {"tick 1000", ""},           // not due yet
      {"tick 2000", "idle-probe 0"},
      {"probed A none", ""}, // taken out
      {"tick 4000", "idle-probe 0"},
      {"probed A instrument", "appeared 1 start 1"}, // the next one
      {"job A ok", "ended 1:ok log 1"}},
     "0:ok 1:ok",
     false,
     EXIT_OK},
    {"IdleProbeOfANoAnswerSlotThatAnswersStartsANewSlot",
     Idle(),
     {{"+A", "appeared 0 probe 0"},
      {"probed A none", "ended 0:no answer log 0"},
      {"tick 0", "idle-probe 0"},
      {"probed A instrument", "appeared 1 start 1"}},
     "0:no answer 1:running",
     false,
     EXIT_OK},
    {"CtrlCWithTwoRunningCancelsBoth",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"+B", "appeared 1 probe 1"},
      {"probed A instrument", "start 0"},
      {"probed B instrument", "start 1"},
      {"cancel", "cancel 0 cancel 1"},
      {"+C", "appeared 2 ended 2:not started"},
      {"job A cancelled", "ended 0:cancelled log 0"},
      {"job B cancelled", "ended 1:cancelled log 1"},
      {"finish", "log 2"}},
     "0:cancelled 1:cancelled 2:not started",
     true,
     JobExitStatus(1, -1)},
    {"AStopLetsTheRunningJobEnd",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"+B", "appeared 1 probe 1"},
      {"probed A instrument", "start 0"},
      {"stop", ""},
      {"probed B instrument", "ended 1:not started"},
      {"job A ok", "ended 0:ok log 0"},
      {"finish", "log 1"}},
     "0:ok 1:not started",
     true,
     EXIT_OK},
    {"AStopAndAStartLeaveADoneInstrumentAlone",
     Window(),
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"stop", ""},
      {"start", ""},
      {"tick 60000", ""}},
     "0:ok",
     false,
     EXIT_OK},
    {"AnInstrumentPluggedInDuringAStopIsFlashedAtTheStart",
     Window(),
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"stop", ""},
      {"+B", "appeared 1 probe 1"},
      {"probed B instrument", "ended 1:not started"},
      {"job A ok", "ended 0:ok log 0"},
      {"start", "start 1"},
      {"job B ok", "ended 1:ok log 1"}},
     "0:ok 1:ok",
     false,
     EXIT_OK},
    {"ARePlugDuringAStopIsFlashedAtTheStart",
     Window(),
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"stop", ""},
      {"-A", "gone 0"},
      {"+A", "appeared 1 probe 1"},
      {"probed A instrument", "ended 1:not started"},
      {"start", "start 1"}},
     "0:ok 1:running",
     false,
     EXIT_OK},
    {"ASwapOnAFixedPortDuringAStopIsFlashedAtTheStart",
     Window(true),
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"stop", ""},
      {"tick 0", "idle-probe 0"},
      {"probed A none", ""}, // taken out while stopped
      {"tick 2000", "idle-probe 0"},
      {"probed A instrument", "appeared 1 ended 1:not started"},
      {"start", "start 1"}},
     "0:ok 1:running",
     false,
     EXIT_OK},
    {"AStopThatCancelsLogsCancelledAndTheStartLeavesTheInstrument",
     Window(),
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"cancel", "cancel 0"},
      {"job A cancelled", "ended 0:cancelled log 0"},
      {"start", ""}},
     "0:cancelled",
     false,
     JobExitStatus(1, -1)},
    {"TheStoppedWindowEndsWhenAskedAndTheHeldGetTheirRows",
     Window(),
     {{"+A", "appeared 0 probe 0"},
      {"stop", ""},
      {"probed A instrument", "ended 0:not started"},
      {"end", ""},
      {"start", ""}, // too late
      {"+B", "appeared 1 ended 1:not started"},
      {"finish", "log 0 log 1"}},
     "0:not started 1:not started",
     true,
     EXIT_OK},
    {"TheTerminalsStationTakesNoStartAfterItsStop",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"stop", ""},
      {"start", ""},
      {"probed A instrument", "ended 0:not started"},
      {"finish", "log 0"}},
     "0:not started",
     true,
     EXIT_OK},
    {"TheLogFailingMidShiftHoldsNewJobsUntilItTakesItsRows",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"kept 1", ""},
      {"+B", "appeared 1 probe 1"},
      {"probed B instrument", "ended 1:not started"},
      {"kept 1", ""},
      {"kept 0", "start 1"},
      {"job B ok", "ended 1:ok log 1"}},
     "0:ok 1:ok",
     false,
     EXIT_OK},
    {"RowsTheLogNeverTookWinTheExitStatus",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"kept 1", ""},
      {"stop", ""}},
     "0:ok",
     true,
     EXIT_LOG_ROWS_LOST},
    {"AFailureThenASuccessOnThePortLeavesNoRetry",
     {},
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A failed", "ended 0:failed log 0"},
      {"-A", "gone 0"},
      {"+A", "appeared 1 probe 1"},
      {"probed A instrument", "start 1"},
      {"job A ok", "ended 1:ok log 1"}},
     "0:failed 1:ok",
     false,
     FAILED_COMM},
};

class StationMachine : public testing::TestWithParam<TScenario> {};

TEST_P(StationMachine, GivesTheActionsOfItsRules) {
    const TScenario &scenario = GetParam();
    TMachineDriver driver(scenario.Rules);
    for (const TStep &step : scenario.Steps)
        EXPECT_EQ(driver.Step(step.Event), step.Actions) << "after \"" << step.Event << '"';
    EXPECT_EQ(driver.States(), scenario.States);
    EXPECT_EQ(driver.Machine.Finished(), scenario.Finished);
    EXPECT_EQ(driver.Machine.ExitStatus(), scenario.ExitStatus);
    EXPECT_TRUE(driver.Breaches.empty()) << driver.Breaches.front();
}

INSTANTIATE_TEST_SUITE_P(Rules, StationMachine, testing::ValuesIn(SCENARIOS),
                         [](const auto &info) { return std::string(info.param.Name); });

// A port that refused the job's rate would refuse it again: a retry would only repeat that.
TEST(StationMachineRetry, NamesThePortsWhoseLastDeviceFailed) {
    TMachineDriver driver({});
    for (const char *event :
         {"+A", "probed A instrument", "job A failed", "+B", "probed B cannot", "+C",
          "probed C instrument", "job C failed", "-C", "+C", "probed C instrument", "job C ok",
          "+D", "probed D instrument", "job D rate-refused"})
        driver.Step(event);
    EXPECT_EQ(driver.Machine.RetrySlots(), (std::vector<std::size_t>{0, 1}));
}

TEST(StationMachineTally, CountsEachSlotOnceAndTheRateAfterAMinute) {
    TMachineDriver driver({});
    for (const char *event : {"+A", "probed A instrument", "job A ok", "+B", "probed B other", "+C",
                              "probed C instrument", "job C failed", "+D"})
        driver.Step(event);
    const TStationTally early = driver.Machine.Tally(driver.Begin + std::chrono::seconds(30));
    EXPECT_EQ(early.Done, 1);
    EXPECT_EQ(early.Failed, 1);
    EXPECT_EQ(early.NotInstrument, 1);
    EXPECT_EQ(early.Running, 1);
    EXPECT_LT(early.PerHour, 0);
    EXPECT_DOUBLE_EQ(driver.Machine.Tally(driver.Begin + std::chrono::minutes(30)).PerHour, 2.0);
    // What a new run would flash again: the done and the failed instrument, not the stranger
    // nor the one still being probed; a pulled one no more.
    EXPECT_EQ(early.Attached, 2);
    driver.Step("-A");
    EXPECT_EQ(driver.Machine.Tally(driver.Begin).Attached, 1);
}

} // namespace
} // namespace qx715::test
