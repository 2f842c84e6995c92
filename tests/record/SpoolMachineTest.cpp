// The database sender's rules: a table of step sequences with what each must give, then every
// plan of outages, lost answers, crashes and restarts up to a depth walked against a simulated
// table with a unique key, and longer plans sampled from fixed seeds.
#include "station/record/SpoolMachine.h"
#include "station/record/ReconnectPause.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qx715 {
namespace {

using namespace std::chrono_literals;
using EKind = TSpoolStep::EKind;

// Tests the sender's decisions without a database, a thread or a real wait: TSpoolMachine gets its
// times and results through calls, and Next answers with the step to take. A table of sequences
// first fixes the exact answers. TWorld then plays the station and the database around the
// machine: Run reads a plan letter by letter, Carry performs each step and reports its result, and
// Check compares the machine's counts with the table. The last two tests feed it all short plans
// and many random longer ones.
TEST(ReconnectPause, DoublesFromHalfASecondUpToHalfAMinute) {
    // The pause is 500 ms doubled for each failure after the first: the sixth gives 16000, and the
    // seventh would give 32000 but is held at 30000. At 100 failures plain doubling would
    // overflow, so the limit must hold there too. Zero and negative counts give no pause.
    const struct {
        int Failures;
        std::chrono::milliseconds Pause;
    } cases[] = {{0, 0ms},     {1, 500ms},   {2, 1000ms},  {3, 2000ms},    {5, 8000ms},
                 {6, 16000ms}, {7, 30000ms}, {8, 30000ms}, {100, 30000ms}, {-1, 0ms}};
    for (const auto &c : cases)
        EXPECT_EQ(ReconnectPause(c.Failures), c.Pause) << c.Failures << " failures";
}

// One step of a sequence: what the test tells the machine, then what Next must say.
struct TAct {
    enum class EDo { doSpool, doConnect, doSend, doFinish, doNothing } Do;
    // The total so far, not an addition: 2 and later 3 means one new row.
    std::size_t Rows = 0;                             // doSpool: rows in the spool now
    bool Ok = true;                                   // doConnect
    ESendOutcome Outcome = ESendOutcome::soCommitted; // doSend
    std::chrono::milliseconds After{0};               // time since the start
    EKind Next = EKind::skIdle;                       // then Next(now) must give this
    std::size_t First = 0, Count = 0;                 // for skSend
    std::chrono::milliseconds Until{0};               // for skWait, since the start
    // With false, two acts reach the machine with no Next between them, and this act's expected
    // step is not looked at.
    bool Ask = true;                                  // false: the next act comes before any Next
};

TEST(SpoolMachine, StepsAsTheRulesSay) {
    using EDo = TAct::EDo;
    // Acts are filled by position, so those that are not sends still carry a C, which the switch
    // never reads.
    const auto C = ESendOutcome::soCommitted, R = ESendOutcome::soRefusedByKey,
               L = ESendOutcome::soConnectionLost, F = ESendOutcome::soFailed;
    // A refused batch confirms nothing, because one known row is enough to refuse it all. With
    // rows 0 and 1 refused together, row 0 goes alone and is refused, so it is already in the
    // table and counts as delivered; row 1 then goes alone and commits.
    const struct {
        const char *Name;
        // Pauses run from the moment of the failure: a second failed connect at 500 ms waits 1000
        // ms, until 1500. Connecting alone does not reset the count: a loss at 0 and a failed send
        // at 500 still give 1500, though a connect succeeded between them. Only after the commit
        // does the next loss wait 500 ms again, from 1500 to 2000.
        std::vector<TAct> Acts;
    } cases[] = {
        {"the first connect is made at once, with nothing to send",
         {{EDo::doNothing, 0, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 0ms, EKind::skIdle}}},
        {"rows go in batches, from the first one not confirmed",
         {{EDo::doSpool, 5, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 0ms, EKind::skSend, 0, 2},
          {EDo::doSend, 0, true, C, 0ms, EKind::skSend, 2, 2},
          {EDo::doSend, 0, true, C, 0ms, EKind::skSend, 4, 1},
          {EDo::doSend, 0, true, C, 0ms, EKind::skIdle}}},
        {"a batch the key refuses goes again a row at a time; a refused row is delivered",
         {{EDo::doSpool, 3, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 0ms, EKind::skSend, 0, 2},
          {EDo::doSend, 0, true, R, 0ms, EKind::skSend, 0, 1},
          {EDo::doSend, 0, true, R, 0ms, EKind::skSend, 1, 1},
          {EDo::doSend, 0, true, C, 0ms, EKind::skSend, 2, 1},
          {EDo::doSend, 0, true, C, 0ms, EKind::skIdle}}},
        {"failed connects wait longer each time, up to the most",
         {{EDo::doSpool, 1, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, false, C, 0ms, EKind::skWait, 0, 0, 500ms},
          {EDo::doNothing, 0, true, C, 500ms, EKind::skConnect},
          {EDo::doConnect, 0, false, C, 500ms, EKind::skWait, 0, 0, 1500ms},
          {EDo::doNothing, 0, true, C, 1499ms, EKind::skWait, 0, 0, 1500ms},
          {EDo::doNothing, 0, true, C, 1500ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 1500ms, EKind::skSend, 0, 1}}},
        {"a lost connection or another error drops the connection; a commit resets the pause",
         {{EDo::doSpool, 2, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 0ms, EKind::skSend, 0, 2},
          {EDo::doSend, 0, true, L, 0ms, EKind::skWait, 0, 0, 500ms},
          {EDo::doNothing, 0, true, C, 500ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 500ms, EKind::skSend, 0, 2},
          {EDo::doSend, 0, true, F, 500ms, EKind::skWait, 0, 0, 1500ms},
          {EDo::doNothing, 0, true, C, 1500ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 1500ms, EKind::skSend, 0, 2},
          {EDo::doSend, 0, true, C, 1500ms, EKind::skIdle},
          {EDo::doSpool, 3, true, C, 1500ms, EKind::skSend, 2, 1},
          {EDo::doSend, 0, true, L, 1500ms, EKind::skWait, 0, 0, 2000ms}}},
        {"a failed first connect with nothing to send waits for a row",
         {{EDo::doNothing, 0, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, false, C, 0ms, EKind::skIdle}}},
        {"at the end: a try at once, over at the first failure",
         {{EDo::doSpool, 1, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, false, C, 0ms, EKind::skWait, 0, 0, 500ms},
          {EDo::doFinish, 0, true, C, 100ms, EKind::skConnect},
          {EDo::doConnect, 0, false, C, 100ms, EKind::skOver}}},
        {"at the end: a connection that died while idle is made again at once",
         {{EDo::doSpool, 1, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 0ms, EKind::skSend, 0, 1},
          {EDo::doSend, 0, true, C, 0ms, EKind::skIdle},
          {EDo::doSpool, 2, true, C, 0ms, EKind::skIdle, 0, 0, 0ms, false},
          {EDo::doFinish, 0, true, C, 0ms, EKind::skSend, 1, 1},
          {EDo::doSend, 0, true, L, 100ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 100ms, EKind::skSend, 1, 1},
          {EDo::doSend, 0, true, C, 100ms, EKind::skOver}}},
        {"at the end: over at a failed send on a connection made since",
         {{EDo::doSpool, 1, true, C, 0ms, EKind::skConnect},
          {EDo::doConnect, 0, false, C, 0ms, EKind::skWait, 0, 0, 500ms},
          {EDo::doFinish, 0, true, C, 100ms, EKind::skConnect},
          {EDo::doConnect, 0, true, C, 100ms, EKind::skSend, 0, 1},
          {EDo::doSend, 0, true, F, 100ms, EKind::skOver}}},
    };
    for (const auto &c : cases) {
        const TClock::time_point start{};
        // Each case gets a fresh machine with batches of at most two rows, so five rows go as 2, 2
        // and 1.
        TSpoolMachine machine(2);
        int step = 0;
        for (const TAct &act : c.Acts) {
            // Time is only a number passed in, so waits of seconds cost the test nothing.
            const TClock::time_point now = start + act.After;
            switch (act.Do) {
            case EDo::doSpool:
                machine.Spooled(act.Rows);
                break;
            case EDo::doConnect:
                machine.ConnectDone(now, act.Ok);
                break;
            case EDo::doSend:
                machine.SendDone(now, act.Outcome);
                break;
            // Finishing cuts a running pause short: at 100 ms, with a wait until 500, the next
            // step is a connect. From then on a failed connect ends it, and so does a failed send
            // on a connection made since. A connection from before may have died unnoticed, so its
            // loss still earns one new connect.
            case EDo::doFinish:
                machine.Finishing(now);
                break;
            case EDo::doNothing:
                break;
            }
            // The step number is not raised here, so the one in the messages counts the calls of
            // Next, not the acts.
            if (!act.Ask)
                continue;
            const TSpoolStep next = machine.Next(now);
            EXPECT_EQ(next.Kind, act.Next) << c.Name << ", step " << step;
            // First, Count and Until are compared only for the kinds of step that use them.
            if (next.Kind == EKind::skSend) {
                EXPECT_EQ(next.First, act.First) << c.Name << ", step " << step;
                EXPECT_EQ(next.Count, act.Count) << c.Name << ", step " << step;
            }
            if (next.Kind == EKind::skWait) {
                EXPECT_EQ(next.Until, start + act.Until) << c.Name << ", step " << step;
            }
            ++step;
        }
    }
}

// A table with a unique key, a spool, a mark and a station that crashes, against the machine.
// Plan letters: W a row is written, D the database goes down, U it comes up, L the next
// commit's answer is lost, X the station is killed right after the next commit (before its
// mark is saved), K it is killed now and started again, S one step is carried out, T half a
// minute passes.
class TWorld {
public:
    TWorld() : FMachine(std::make_unique<TSpoolMachine>(2)) {}

    // Carries out the plan, then brings the database up and ends the station. Empty when every
    // rule held; else what broke.
    std::string Run(const std::string &plan) {
        // Stops at the first broken rule, since what follows would only repeat the damage.
        for (char event : plan) {
            if (std::string broke = Do(event); !broke.empty())
                return broke;
        }
        FUp = true;
        // Faults still armed are dropped. A crash during the ending would put a new machine in
        // place that was never told to finish.
        FLoseReply = FCrashAfterCommit = false;
        // The machine may still believe in a connection that D cut; it finds out at its next send.
        FMachine->Finishing(FNow);
        // The limit stops a machine that never says it is over; rows still unsent by then are
        // reported below.
        for (int i = 0; i < 1000; ++i) {
            const TSpoolStep step = FMachine->Next(FNow);
            if (step.Kind == EKind::skOver)
                break;
            // No more rows will come, so an idle step here would leave the station waiting for
            // ever.
            if (step.Kind == EKind::skIdle)
                return "idle at the end with rows unsent";
            if (std::string broke = Carry(step); !broke.empty())
                return broke;
        }
        if (FMachine->Unsent() != 0)
            return "the end came with " + std::to_string(FMachine->Unsent()) + " rows unsent";
        // Unsent covers only what the present machine knows, so the whole spool is compared with
        // the table, including rows from before a restart.
        for (const std::string &row : FSpool)
            if (!FTable.count(row))
                return "row " + row + " never reached the table";
        return Check();
    }

private:
    std::string Do(char event) {
        switch (event) {
        case 'W':
            FSpool.push_back("r" + std::to_string(FSpool.size()));
            // The machine counts from its own row 0, which is spool row FBase: with 5 rows spooled
            // and FBase 2 it is told 3.
            FMachine->Spooled(FSpool.size() - FBase);
            break;
        case 'D':
            // The machine is not told, just as a sender learns of an outage only when it next uses
            // the connection.
            FUp = FDbConnected = false;
            break;
        case 'U':
            // Only later connects succeed again; the old connection stays lost.
            FUp = true;
            break;
        case 'L':
            // Stays armed until a commit uses it up, however many steps that takes.
            FLoseReply = true;
            break;
        case 'X':
            FCrashAfterCommit = true;
            break;
        case 'K':
            Restart();
            break;
        case 'T':
            // As long as the longest pause tested above, so one T gets past a wait already
            // running.
            FNow += 30s;
            break;
        case 'S': {
            const TSpoolStep step = FMachine->Next(FNow);
            if (step.Kind == EKind::skOver)
                return "over before the end";
            if (std::string broke = Carry(step); !broke.empty())
                return broke;
            break;
        }
        }
        return Check();
    }

    void Restart() {
        // The new run starts where the mark says; the rows after it are read again.
        FBase = FMark;
        FDbConnected = false;
        // The new machine has forgotten its failures and its batch. The spool, the table, the mark
        // and the clock carry on, as they do not live in the station's memory.
        FMachine = std::make_unique<TSpoolMachine>(2);
        FMachine->Spooled(FSpool.size() - FBase);
    }

    std::string Carry(const TSpoolStep &step) {
        switch (step.Kind) {
        case EKind::skConnect:
            // The world and the machine get the same answer, so they agree about the connection
            // right after a connect.
            FDbConnected = FUp;
            FMachine->ConnectDone(FNow, FUp);
            break;
        case EKind::skSend: {
            // A later start would leave rows out, and an earlier one would send confirmed rows
            // again.
            if (step.First != FMachine->Confirmed())
                return "a batch from row " + std::to_string(step.First) + " with " +
                       std::to_string(FMachine->Confirmed()) + " confirmed";
            // Must come before the rows are looked up below, as it keeps those indexes inside the
            // spool.
            if (FBase + step.First + step.Count > FSpool.size() || step.Count == 0)
                return "a batch beyond the spool";
            // Nothing is inserted and the mark stays, whether or not the database has come up
            // again since.
            if (!FDbConnected) {
                FMachine->SendDone(FNow, ESendOutcome::soConnectionLost);
                break;
            }
            // The batch is all or nothing, like one transaction. If r0 is in the table and r1 is
            // not, both are refused and r1 stays out until it is sent without r0.
            bool known = false;
            for (std::size_t i = 0; i < step.Count; ++i)
                known = known || FTable.count(FSpool[FBase + step.First + i]) > 0;
            if (known) {
                FMachine->SendDone(FNow, ESendOutcome::soRefusedByKey);
            } else {
                for (std::size_t i = 0; i < step.Count; ++i)
                    FTable.insert(FSpool[FBase + step.First + i]);
                // The rows are in the table, but the machine is never told and the mark is not
                // moved, so the new run sends them again. With L armed as well, the crash goes
                // first and the lost answer waits for another commit.
                if (FCrashAfterCommit) {
                    FCrashAfterCommit = false;
                    Restart();
                    break;
                }
                // The machine lives on but cannot know that the commit worked. In the plan WSLS,
                // r0 reaches the table while Confirmed stays 0, until a send of r0 alone is
                // refused by the key and so counts as delivered.
                if (FLoseReply) {
                    FLoseReply = false;
                    FDbConnected = false;
                    FMachine->SendDone(FNow, ESendOutcome::soConnectionLost);
                    break;
                }
                FMachine->SendDone(FNow, ESendOutcome::soCommitted);
            }
            // The mark counts from the start of the spool: FBase 2 with 1 confirmed gives 3. After
            // a refused batch Confirmed has not moved, so the same value is stored again.
            FMark = FBase + FMachine->Confirmed(); // saved after every confirmation
            break;
        }
        case EKind::skWait:
            // Such a wait would not move the clock, and the loop in Run would turn without getting
            // anywhere.
            if (step.Until <= FNow)
                return "a wait for a time already past";
            // The clock jumps to the end of the wait instead of sleeping.
            FNow = step.Until;
            break;
        case EKind::skIdle:
        case EKind::skOver:
            break;
        }
        return {};
    }

    std::string Check() const {
        // Each spooled row must be in exactly one part: before FBase, confirmed or unsent.
        if (FBase + FMachine->Confirmed() + FMachine->Unsent() != FSpool.size())
            return "confirmed and unsent rows are not the spool";
        // The main promise: a row counted as confirmed is in the table. The reverse need not hold,
        // because a lost answer leaves rows in the table that are not confirmed yet.
        for (std::size_t i = 0; i < FBase + FMachine->Confirmed(); ++i)
            if (!FTable.count(FSpool[i]))
                return "row " + FSpool[i] + " counted confirmed, not in the table";
        return {};
    }

    // Held by pointer so that Restart can put a new machine in its place.
    std::unique_ptr<TSpoolMachine> FMachine;
    std::vector<std::string> FSpool;
    std::set<std::string> FTable;
    std::size_t FBase = 0; // the spool row the machine's row 0 is
    std::size_t FMark = 0; // rows the saved mark covers
    // FUp is the database itself and FDbConnected the station's connection to it; after D and then
    // U the first is true and the second still false.
    bool FUp = true, FDbConnected = false, FLoseReply = false, FCrashAfterCommit = false;
    TClock::time_point FNow{};
};

// The random test picks with % 8, so that number must follow the count of letters here. The
// closing zero ends the loop in walk.
constexpr const char EVENTS[] = "WDULXKST";

TEST(SpoolMachineWalk, EveryPlanUpToSixEventsDeliversEachRowAndCountsOnlyWhatTheTableHas) {
    std::string plan;
    // A std::function, because the lambda has to call itself by name.
    const std::function<void(int)> walk = [&](int depth) {
        // Each prefix is run as a plan of its own in a new world, starting with the empty one.
        // Lengths 0 to 6 over eight letters make 299593 plans.
        const std::string broke = TWorld().Run(plan);
        ASSERT_EQ(broke, "") << "plan " << plan;
        if (depth == 0)
            return;
        for (const char *e = EVENTS; *e; ++e) {
            plan.push_back(*e);
            walk(depth - 1);
            plan.pop_back();
            // A failed ASSERT returns only from the innermost call, so each level checks here and
            // stops too; plan then still holds the letters of the levels above.
            if (HasFatalFailure())
                return;
        }
    };
    walk(6);
}

TEST(SpoolMachineWalk, LongerPlansFromFixedSeeds) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        // The generator's sequence is fixed by the C++ standard, and so are plain remainders of
        // it, unlike the results of the library's distributions. A seed and plan from a failure
        // message can therefore be run again anywhere.
        std::mt19937 random(seed);
        for (int n = 0; n < 500; ++n) {
            std::string plan;
            // Lengths run from 10 to 39, beyond what the full walk can cover, with 20 * 500 =
            // 10000 plans in all.
            const int length = 10 + static_cast<int>(random() % 30);
            for (int i = 0; i < length; ++i)
                plan += EVENTS[random() % 8];
            ASSERT_EQ(TWorld().Run(plan), "") << "seed " << seed << ", plan " << plan;
        }
    }
}

} // namespace
} // namespace qx715
