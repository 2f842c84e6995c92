// The station's rules, stepped by hand: each row is a sequence of events with the actions each
// one must give and the slots' states after the last. The rules the README states for the
// station are rows here.
#include "StationMachineDriver.h"

#include "station/rules/ExitStatus.h"

#include <gtest/gtest.h>

namespace qx715::test {
namespace {

// Each row of a table is played against a driver of its own: the events go in one at a time, the
// action words that come back are compared with the expected text, and after the last event the
// slots' states, the finish, the exit status and the driver's breaches are checked. The tests
// below the table feed events the same way, but then question the machine directly about retries,
// tallies, wake times and listed ports. Time moves only by tick events, and slots are numbered in
// the order devices appear, so inserting or moving an event in a sequence can change the numbers
// and times expected after it.
struct TStep {
    const char *Event;
    // Compared as the whole text, so both the words and their order count, and "" demands that the
    // event gives no action at all.
    const char *Actions;
};

// Rows fill these fields by position in nested braces, so reordering them or adding one in the
// middle shifts the meaning of each row. Empty braces for Rules leave the default rules.
struct TScenario {
    // Becomes part of the gtest name of the row, so it has to be unique in the table and made of
    // letters, digits and underscores only.
    const char *Name;
    TStationRules Rules;
    std::vector<TStep> Steps;
    const char *States; // after the last step
    // Asked straight after the last step, and no finish event is needed for it to be true: a stop
    // with nothing left in flight is enough, and so is the last success that a limit allows.
    bool Finished;
    // Compared for unfinished stations too, where it is the status so far. A failure does not
    // spoil it once a limit has been met: with Max(2), one failed and two ok give EXIT_OK.
    int ExitStatus;
};

// A limit on successes, in which a running job holds a place and a failed one gives it back. With
// Max(2) and slots 0 and 1 running, an instrument in slot 2 is held; when 0 fails, the same step
// starts 2. When 1 and 2 then end ok, two are done and the station is finished.
TStationRules Max(int max) {
    TStationRules rules;
    rules.Max = max;
    return rules;
}

// With these rules a port whose device already has its result is probed again at intervals. That
// is how a swap is noticed where no plug event comes: an answer after a silence is taken as a new
// device and gets a new slot, while an answer after an answer is the same one and gives no action.
TStationRules Idle() {
    TStationRules rules;
    rules.IdleProbe = true;
    // The ticks in the idle rows are laid out on this gap, so it is set here and not left to the
    // default: after a probe at 0, the tick at 1000 gives nothing and the one at 2000 gives the
    // next probe.
    rules.IdleProbeGap = std::chrono::milliseconds(2000);
    return rules;
}

// The window's: a stop waits for a start.
TStationRules Window(bool idle = false) {
    // Idle probing is added only on request; the row with a swap during a stop needs it, because
    // its port never reports a plug or a pull.
    TStationRules rules = idle ? Idle() : TStationRules{};
    // After a stop the machine now holds the instruments it finds and does not finish until it is
    // told to end. Without this rule a start after a stop is ignored and the station finishes once
    // nothing is in flight.
    rules.StopWaitsForStart = true;
    return rules;
}

// Has to stand above SCENARIOS: globals of one source file that are set up at run time are
// initialised in the order they are written, and the rows copy this value. An unplugged device
// gives the same status as a failed job, and a later success on the same port does not take it
// back.
const int FAILED_COMM = JobExitStatus(1, -2);

// In these rows a replugged adapter gets a new slot while the old one keeps its result. A held
// instrument shows "ended N:not started" without a log action; its row follows at a pull or at the
// finish, unless a start takes it first. The pauses between tries at opening a port double from 50
// ms up to 400 and stay there: tries at 0, 50, 150, 350, 750, 1150, 1550 and 1950, which is why
// the row that outlasts the window asks for eight refusals, and the eighth ends the probe.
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
    // Opening a port: a refusal that passes by itself is tried again once its pause is over,
    // growing, within its window since the plug; a lasting one, a file, an ending station or
    // an idle probe's refusal end the try at once.
    {"APortThatRefusesForAMomentIsTriedAgainWhenItsPauseIsOver",
     {},
     {{"refuse A busy 2", ""},
      {"+A", "appeared 0 refused 0"},
      {"tick 49", ""},
      {"tick 50", "reopen 0 refused 0"},
      {"tick 149", ""},
      {"tick 150", "reopen 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"}},
     "0:ok",
     false,
     EXIT_OK},
    {"RefusalsThatOutlastTheWindowEndAsRefused",
     {},
     {{"refuse A denied 8", ""},
      {"+A", "appeared 0 refused 0"},
      {"tick 50", "reopen 0 refused 0"},
      {"tick 150", "reopen 0 refused 0"},
      {"tick 350", "reopen 0 refused 0"},
      {"tick 750", "reopen 0 refused 0"},
      {"tick 1150", "reopen 0 refused 0"},
      {"tick 1549", ""},
      {"tick 1550", "reopen 0 refused 0"},
      {"tick 1950", "reopen 0 refused 0 ended 0:cannot open log 0"},
      {"tick 5000", ""}},
     "0:cannot open",
     false,
     EXIT_OK},
    {"ALastingRefusalEndsTheProbeAtOnce",
     {},
     {{"refuse A lasting", ""},
      {"+A", "appeared 0 refused 0 ended 0:cannot open log 0"},
      {"tick 50", ""}},
     "0:cannot open",
     false,
     EXIT_OK},
    {"AFileInPlaceOfAPortIsNotTriedAgain",
     {},
     {{"refuse A file", ""},
      {"+A", "appeared 0 refused 0 ended 0:cannot open log 0"},
      {"tick 50", ""}},
     "0:cannot open",
     false,
     EXIT_OK},
    {"AStopTriesAWaitingOpenOnceMoreWithoutAPause",
     {},
     {{"refuse A busy 2", ""},
      {"+A", "appeared 0 refused 0"},
      {"stop", ""},
      {"tick 1", "reopen 0 refused 0 ended 0:cannot open log 0"}},
     "0:cannot open",
     true,
     EXIT_OK},
    {"APortThatOpensAtTheStopStillGetsItsDeviceTest",
     {},
     {{"refuse A busy", ""},
      {"+A", "appeared 0 refused 0"},
      {"cancel", ""},
      {"tick 1", "reopen 0 probe 0"},
      {"probed A instrument", "ended 0:not started"},
      {"finish", "log 0"}},
     "0:not started",
     true,
     EXIT_OK},
    {"TheWindowsPauseStillGivesAJustPluggedPortItsTime",
     Window(),
     {{"refuse A busy 2", ""},
      {"+A", "appeared 0 refused 0"},
      {"stop", ""},
      {"tick 1", ""},
      {"tick 50", "reopen 0 refused 0"},
      {"tick 150", "reopen 0 probe 0"}},
     "0:probing",
     false,
     EXIT_OK},
    {"AnIdleProbeRefusedIsSilenceAndTheNextInstrumentANewOne",
     Idle(),
     {{"+A", "appeared 0 probe 0"},
      {"probed A instrument", "start 0"},
      {"job A ok", "ended 0:ok log 0"},
      {"refuse A busy", ""},
      {"tick 0", "refused 0"},
      {"tick 1000", ""},
      {"tick 2000", "idle-probe 0"},
      {"probed A instrument", "appeared 1 start 1"}},
     "0:ok 1:running",
     false,
     EXIT_OK},
};

// Holds nothing of its own; it only ties the test body to the type that GetParam returns, so no
// state passes from one row to the next.
class StationMachine : public testing::TestWithParam<TScenario> {};

// A new driver for each row means that slots count from 0 and that time starts again at Begin, so
// rows can be added, removed or run alone without touching the others.
TEST_P(StationMachine, GivesTheActionsOfItsRules) {
    const TScenario &scenario = GetParam();
    TMachineDriver driver(scenario.Rules);
    // A mismatch does not stop the row, and the machine goes on from whatever state it reached, so
    // one wrong action can bring several failures with it. The first one reported is the one to
    // start from.
    for (const TStep &step : scenario.Steps)
        EXPECT_EQ(driver.Step(step.Event), step.Actions) << "after \"" << step.Event << '"';
    // Catches a slot left in the wrong state even when every action matched, for instance one
    // still probing that should have ended.
    EXPECT_EQ(driver.States(), scenario.States);
    EXPECT_EQ(driver.Machine.Finished(), scenario.Finished);
    EXPECT_EQ(driver.Machine.ExitStatus(), scenario.ExitStatus);
    // gtest evaluates the streamed text only when the check fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(driver.Breaches.empty()) << driver.Breaches.front();
}

// The name function makes a failure or a test filter show the row's Name; without it gtest would
// number the rows, and the numbers would shift with each row inserted.
INSTANTIATE_TEST_SUITE_P(Rules, StationMachine, testing::ValuesIn(SCENARIOS),
                         [](const auto &info) { return std::string(info.param.Name); });

// A port that refused the job's rate would refuse it again: a retry would only repeat that.
TEST(StationMachineRetry, NamesThePortsWhoseLastDeviceFailed) {
    TMachineDriver driver({});
    // The slots come out as A 0, B 1, C 2, C again after its replug 3, and D 4. The actions are
    // not compared here, as the table covers them.
    for (const char *event :
         {"+A", "probed A instrument", "job A failed", "+B", "probed B cannot", "+C",
          "probed C instrument", "job C failed", "-C", "+C", "probed C instrument", "job C ok",
          "+D", "probed D instrument", "job D rate-refused"})
        driver.Step(event);
    // Slot 0 is A's failed job, and slot 1 is B, which could not be opened and so counts although
    // no job ran on it. C's failure in slot 2 is left out because slot 3 on the same port ended
    // ok, and D's slot 4 because its port refused the rate.
    EXPECT_EQ(driver.Machine.RetrySlots(), (std::vector<std::size_t>{0, 1}));
}

// The four adapters end in four different conditions: A done, B not the instrument, C failed and D
// still at its probe. A slot counted twice or under the wrong heading therefore shows up in one of
// the figures.
TEST(StationMachineTally, CountsEachSlotOnceAndTheRateAfterAMinute) {
    TMachineDriver driver({});
    for (const char *event : {"+A", "probed A instrument", "job A ok", "+B", "probed B other", "+C",
                              "probed C instrument", "job C failed", "+D"})
        driver.Step(event);
    // The time is handed in, so both sides of the first minute can be asked about without a wait
    // or a tick.
    const TStationTally early = driver.Machine.Tally(driver.Begin + std::chrono::seconds(30));
    EXPECT_EQ(early.Done, 1);
    EXPECT_EQ(early.Failed, 1);
    EXPECT_EQ(early.NotInstrument, 1);
    // This is D, which has only been probed so far: a probe under way counts as running, not just
    // a job.
    EXPECT_EQ(early.Running, 1);
    // Below zero means that there is no rate yet. One instrument done in 30 seconds would
    // otherwise be told as 120 an hour.
    EXPECT_LT(early.PerHour, 0);
    // One success in half an hour is 1 / 0.5 = 2.0. C's failed job is not counted, or this would
    // be 4.0.
    EXPECT_DOUBLE_EQ(driver.Machine.Tally(driver.Begin + std::chrono::minutes(30)).PerHour, 2.0);
    // What a new run would flash again: the done and the failed instrument, not the stranger
    // nor the one still being probed; a pulled one no more.
    EXPECT_EQ(early.Attached, 2);
    // The tally has to be asked for again, since early is a value taken before the pull. What is
    // left is C's failed instrument.
    driver.Step("-A");
    EXPECT_EQ(driver.Machine.Tally(driver.Begin).Attached, 1);
}

// When the loop must come back: the first open due again, the next idle probes (never sooner
// than a busy tick, so an early wake does not spin), nothing at all when nothing is due.
TEST(StationMachineWake, IsTheFirstDueOpenOrIdleProbe) {
    // Two refused opens: A is refused at 0 and again at 50, so its pause has grown to 100 and it
    // is due at 150; B is refused first at 50 and due at 100, which wins. An open due at 50 but
    // seen at 70 gives 71, a moment ahead and not in the past. Idle probes due at 2000 but seen at
    // 1950 give 2050, because they keep a distance of 100 ms from the time of asking.
    const struct {
        const char *Name;
        TStationRules Rules;
        // Where the last event is "tick 0", the idle probe it sent is still unanswered; the next
        // one is due 2000 ms after that tick all the same.
        std::vector<const char *> Events;
        // Milliseconds since Begin at which the wake time is asked for. It may lie past the latest
        // tick, which stands for a loop that comes back late.
        int SeenAtMs;
        int WakeMs; // -1: never
    } cases[] = {
        {"nothing to do", {}, {"+A", "probed A instrument", "job A ok"}, 0, -1},
        {"a probe under way", {}, {"+A"}, 0, -1},
        {"a refused open", {}, {"refuse A busy", "+A"}, 0, 50},
        {"a refused open seen late", {}, {"refuse A busy", "+A"}, 70, 71},
        {"two refused opens",
         {},
         {"refuse A busy 2", "+A", "tick 50", "refuse B busy", "+B"},
         50,
         100},
        {"the idle probes", Idle(), {"+A", "probed A instrument", "job A ok", "tick 0"}, 0, 2000},
        {"the idle probes seen late",
         Idle(),
         {"+A", "probed A instrument", "job A ok", "tick 0"},
         1950,
         2050},
        {"a refused open before the idle probes",
         Idle(),
         {"+A", "probed A instrument", "job A ok", "tick 0", "refuse B busy", "+B"},
         0,
         50},
    };
    for (const auto &c : cases) {
        TMachineDriver driver(c.Rules);
        for (const char *event : c.Events)
            driver.Step(event);
        const TClock::time_point wake =
            driver.Machine.NextWake(driver.Begin + std::chrono::milliseconds(c.SeenAtMs));
        // The largest time point means that only an event can wake the loop. It needs a branch of
        // its own, since -1 put through the sum below would ask for a millisecond before Begin.
        if (c.WakeMs < 0)
            EXPECT_EQ(wake, TClock::time_point::max()) << c.Name;
        else
            EXPECT_EQ(wake, driver.Begin + std::chrono::milliseconds(c.WakeMs)) << c.Name;
    }
}

// A fixed list's port keeps its place in the list through an idle probe's new device: its job
// goes the same way and its retry names it the same.
TEST(StationMachineTarget, ANewDeviceOnAListedPortKeepsItsPlace) {
    // Idle probing is needed here because the new device on A has to be found by a probe alone,
    // with no plug event.
    TMachineDriver driver(Idle());
    // A takes slot 0 with place 2 of the list, and B takes slot 1 with no place. A is silent to
    // the idle probe of tick 0 and answers the one of tick 2000, which opens slot 2 for the new
    // device.
    for (const char *event : {"+A@2", "+B", "probed A instrument", "job A ok", "probed B none",
                              "tick 0", "probed A none", "tick 2000", "probed A instrument"})
        driver.Step(event);
    const auto &slots = driver.Machine.Slots();
    // An ASSERT, because the lines below index the slots and would read past the end if the new
    // device had not got one.
    ASSERT_EQ(slots.size(), 3U);
    EXPECT_EQ(slots[0].Target, std::optional<std::size_t>(2));
    EXPECT_EQ(slots[1].Target, std::nullopt);
    EXPECT_EQ(slots[2].Adapter, "A");
    // The place given by "+A@2", not the slot's index, which happens to be 2 as well; slot 0
    // above, with the same place, tells the two apart.
    EXPECT_EQ(slots[2].Target, std::optional<std::size_t>(2));
}

} // namespace
} // namespace qx715::test
