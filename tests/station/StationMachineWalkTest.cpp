// The station's rules over every sequence of events up to a depth (two adapters, one of whose
// ports may refuse to open for a moment, each rule set),
// then over long random sequences from fixed seeds: whatever comes, no job starts on a device
// that is gone, at a stop, past --max or while the log holds rows back; a port never has two
// jobs; no device gets a second job (a stop and a start of the window's included); every device
// that appeared gets exactly one row once the station has finished; the station finishes only
// with nothing in flight, and the window's never while it waits for a start. A breach prints its
// rules, seed and events.
#include "StationMachineDriver.h"

#include "station/rules/ExitStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

namespace qx715::test {
namespace {

struct TWalker {
    explicit TWalker(const TStationRules &rules) : Driver(rules) {}
    TMachineDriver Driver;
    std::vector<std::string> Plan;
    bool Stopping = false;
    bool Ended = false; // stopped with no start to come
    std::size_t Kept = 0;
    int Now = 0;
};

std::string PlanText(const TWalker &walker) {
    std::ostringstream out;
    for (const std::string &event : walker.Plan)
        out << "  " << event << '\n';
    return out.str();
}

// The events that can come now: a probe's or a job's end only where one is in flight.
std::vector<std::string> Possible(const TWalker &walker, const TStationRules &rules) {
    std::vector<std::string> events = {"+A",     "+B",   "-A",   "-B",
                                       "cancel", "stop", "tick", "refuse A busy"};
    if (rules.StopWaitsForStart)
        for (const char *event : {"start", "end"})
            events.push_back(event);
    events.push_back(walker.Kept ? "kept 0" : "kept 1");
    for (const char *adapter : {"A", "B"}) {
        const std::string a = adapter;
        for (std::size_t index : walker.Driver.Probing)
            if (walker.Driver.Machine.Slots()[index].Adapter == a) {
                for (const char *result : {"instrument", "none", "other"})
                    events.push_back("probed " + a + " " + result);
                break;
            }
        for (std::size_t index : walker.Driver.Running)
            if (walker.Driver.Machine.Slots()[index].Adapter == a) {
                for (const char *result : {"ok", "failed", "cancelled"})
                    events.push_back("job " + a + " " + result);
                break;
            }
    }
    return events;
}

// One event, then the rules checked; an empty text when they all hold.
std::string Apply(TWalker &walker, const TStationRules &rules, std::string event) {
    if (event == "tick") {
        walker.Now += 2000;
        event = "tick " + std::to_string(walker.Now);
    }
    walker.Plan.push_back(event);
    const TStationMachine &machine = walker.Driver.Machine;
    const TMachineDriver &driver = walker.Driver;
    const std::string actions = walker.Driver.Step(event);
    if (event == "cancel" || event == "stop" || event == "finish" || event == "end") {
        walker.Stopping = true;
        walker.Ended =
            walker.Ended || !rules.StopWaitsForStart || event == "finish" || event == "end";
    }
    if (event == "start" && !walker.Ended)
        walker.Stopping = false;
    if (event.rfind("kept ", 0) == 0)
        walker.Kept = std::stoul(event.substr(5));
    if (!walker.Driver.Breaches.empty())
        return walker.Driver.Breaches.front();
    if ((" " + actions).find(" start ") != std::string::npos) {
        if (walker.Stopping)
            return "a job started at a stop";
        if (walker.Kept)
            return "a job started while the log held rows back";
        int done = 0;
        for (const TStationSlot &slot : machine.Slots())
            done += slot.State == TSlotState::ssDone;
        if (rules.Max > 0 && done + static_cast<int>(walker.Driver.Running.size()) > rules.Max)
            return "a job started past --max";
    }
    if (machine.Busy() !=
        (!driver.Probing.empty() || !driver.Running.empty() || !driver.Opening.empty()))
        return "the machine's idea of what is in flight is wrong";
    if (machine.Finished() && machine.Busy())
        return "finished with something in flight";
    if (rules.StopWaitsForStart && !walker.Ended && machine.Finished())
        return "finished while it waits for a start";
    if (machine.Stopped() !=
        (rules.StopWaitsForStart && walker.Stopping && !walker.Ended && driver.Running.empty()))
        return "stopped is told wrong";
    for (const TStationSlot &slot : machine.Slots())
        if (slot.IsOver() && slot.State != TSlotState::ssHeld &&
            !walker.Driver.Logged.count(slot.Index))
            return "slot " + std::to_string(slot.Index) + " has its result and no row";
    return {};
}

// Lets everything in flight end, stops the station and checks its last promises.
std::string Drain(TWalker &walker, const TStationRules &rules) {
    for (int round = 0; round < 20; ++round) {
        const auto &driver = walker.Driver;
        if (!driver.Running.empty()) {
            const std::string adapter = driver.Machine.Slots()[*driver.Running.begin()].Adapter;
            if (auto problem = Apply(walker, rules, "job " + adapter + " ok"); !problem.empty())
                return problem;
        } else if (!driver.Opening.empty()) {
            if (auto problem = Apply(walker, rules, "tick"); !problem.empty())
                return problem;
        } else if (!driver.Probing.empty()) {
            const std::string adapter = driver.Machine.Slots()[*driver.Probing.begin()].Adapter;
            if (auto problem = Apply(walker, rules, "probed " + adapter + " none");
                !problem.empty())
                return problem;
        } else if (!walker.Ended) {
            if (auto problem = Apply(walker, rules, rules.StopWaitsForStart ? "end" : "stop");
                !problem.empty())
                return problem;
        } else
            break;
    }
    if (!walker.Driver.Machine.Finished())
        return "not finished with nothing in flight after a stop";
    if (auto problem = Apply(walker, rules, "finish"); !problem.empty())
        return problem;
    for (const TStationSlot &slot : walker.Driver.Machine.Slots())
        if (walker.Driver.Logged[slot.Index] != 1)
            return "slot " + std::to_string(slot.Index) + " has " +
                   std::to_string(walker.Driver.Logged[slot.Index]) + " rows";
    bool failed = false;
    for (const TStationSlot &slot : walker.Driver.Machine.Slots())
        failed = failed || slot.JobFailed();
    const int status = walker.Driver.Machine.ExitStatus();
    if (walker.Kept && status != EXIT_LOG_ROWS_LOST)
        return "a log that holds rows back does not win the exit status";
    if (!walker.Kept && !failed && status != EXIT_OK)
        return "a shift without failures ends with status " + std::to_string(status);
    if (!walker.Kept && failed && rules.Max == 0 && status == EXIT_OK)
        return "a failed job ends the station with status 0";
    return {};
}

TStationRules RulesWith(int max, bool idle, bool window = false) {
    TStationRules rules;
    rules.Max = max;
    rules.IdleProbe = idle;
    rules.StopWaitsForStart = window;
    return rules;
}

const std::vector<std::pair<const char *, TStationRules>> RULE_SETS = {
    {"no limit", RulesWith(0, false)},
    {"--max 1", RulesWith(1, false)},
    {"--max 2", RulesWith(2, false)},
    {"--watch-idle", RulesWith(0, true)},
    {"the window, watching", RulesWith(0, false, true)},
    {"the window, fixed ports", RulesWith(0, true, true)},
};

// Depth-first over every sequence of possible events up to depth; the first breach found.
std::string Walk(const TWalker &walker, const TStationRules &rules, int depth) {
    if (depth == 0) {
        TWalker last = walker;
        return Drain(last, rules);
    }
    for (const std::string &event : Possible(walker, rules)) {
        TWalker next = walker;
        if (auto problem = Apply(next, rules, event); !problem.empty())
            return problem + "\n" + PlanText(next);
        if (auto problem = Walk(next, rules, depth - 1); !problem.empty())
            return problem;
    }
    return {};
}

// The fallback is for a variable that is not set. One that is set to something other than a number
// gives 0.
int EnvInt(const char *name, int fallback) {
    const char *value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

TEST(StationMachineWalk, EverySequenceUpToTheDepthKeepsTheRules) {
    // At least eight events are possible at each step, so depth 5 means 8^5 = 32768 sequences or
    // more for each rule set, and each further level takes at least eight times as long.
    const int depth = EnvInt("QX715_STATION_WALK_DEPTH", 5);
    for (const auto &[name, rules] : RULE_SETS) {
        const std::string problem = Walk(TWalker(rules), rules, depth);
        EXPECT_TRUE(problem.empty()) << name << ": " << problem;
    }
}

TEST(StationMachineWalk, LongRandomSequencesKeepTheRules) {
    const int seeds = EnvInt("QX715_STATION_WALK_SEEDS", 3000);
    const int first = EnvInt("QX715_STATION_WALK_SEED", 1);
    for (const auto &[name, rules] : RULE_SETS)
        for (int seed = first; seed < first + seeds; ++seed) {
            std::mt19937 random(static_cast<unsigned>(seed));
            TWalker walker(rules);
            std::string problem;
            for (int step = 0; step < 40 && problem.empty(); ++step) {
                const std::vector<std::string> events = Possible(walker, rules);
                problem = Apply(walker, rules,
                                events[std::uniform_int_distribution<std::size_t>(
                                    0, events.size() - 1)(random)]);
            }
            if (problem.empty())
                problem = Drain(walker, rules);
            ASSERT_TRUE(problem.empty()) << name << ", seed " << seed << ": " << problem << '\n'
                                         << PlanText(walker);
        }
}

} // namespace
} // namespace qx715::test
