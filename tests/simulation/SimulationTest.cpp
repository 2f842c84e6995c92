// The answer rule over every plan of one and two faults, a fixed slice of the plans of three and
// a fixed count of random plans beyond, for each link and kind of instrument, on the simulated
// line; and the plans that once broke it, one row each. A broken property prints the plan;
// `qx715-simulate 'PLAN'` runs it again and shows it.
#include "SimSweep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qx715::simulation {
namespace {

struct TShard {
    TLinkKind Link;
    sim::TSimEcho Echo;
};

class Simulation : public ::testing::TestWithParam<TShard> {};

// Of the plans of three faults, every THREE_FAULT_STRIDE-th; ./run.sh reliability runs them all.
constexpr long THREE_FAULT_STRIDE = 89;
constexpr long RANDOM_PLANS = 400;

TEST_P(Simulation, EveryPlanOfOneAndTwoFaultsAndASliceOfThreeKeepTheProperties) {
    const TShard shard = GetParam();
    // A fixed seed: every machine checks the same plans. QX715_SIMULATION_SEED draws others.
    const char *base = std::getenv("QX715_SIMULATION_SEED");
    TSweepOrder order;
    order.Faults = 3;
    order.Stride = THREE_FAULT_STRIDE;
    order.Random = RANDOM_PLANS;
    order.Seed = static_cast<unsigned>(base ? std::atol(base) : 1);
    const auto start = std::chrono::steady_clock::now();
    const TTally tally = Sweep(shard.Link, shard.Echo, order);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s, %s: %ld runs in %.1f s (random plans from seed %u)\n%s", LinkName(shard.Link),
                EchoName(shard.Echo), tally.Runs, seconds, order.Seed, tally.Table().c_str());
    for (const TViolation &v : tally.Violations) {
        if (v.Limit) {
            std::printf("limit, P%d yields: '%s': %s\n", v.Property + 1, v.Plan.c_str(),
                        v.Why.c_str());
            continue;
        }
        ADD_FAILURE() << "P" << (v.Property + 1) << " broken by plan '" << v.Plan << "'"
                      << (v.Origin.empty() ? "" : " (" + v.Origin + ")") << ": " << v.Why
                      << "\n  rerun: qx715-simulate '" << v.Plan << "'";
    }
}

std::vector<TShard> Shards() {
    std::vector<TShard> shards;
    for (int l = 0; l < static_cast<int>(TLinkKind::COUNT); ++l)
        for (int e = 0; e < ECHO_KINDS; ++e)
            shards.push_back({static_cast<TLinkKind>(l), static_cast<sim::TSimEcho>(e)});
    return shards;
}

std::string ShardName(const ::testing::TestParamInfo<TShard> &info) {
    std::string name = std::string(LinkName(info.param.Link)) + "_" + EchoName(info.param.Echo);
    for (char &ch : name)
        if (ch == '-')
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Plans, Simulation, ::testing::ValuesIn(Shards()), ShardName);

// Plans found outside the sweeps, and the look-alikes they were once excused by.
struct TPlanRow {
    const char *Plan;
    bool Ok;           // the job succeeds (and then the instrument must hold it all)
    std::int32_t Code; // else its error code
    bool Warned;       // the job says the instrument does not echo every request
};

class KnownPlans : public ::testing::TestWithParam<TPlanRow> {};

TEST_P(KnownPlans, EndAsTheyMustAndKeepEveryProperty) {
    const TPlanRow row = GetParam();
    const auto plan = TPlan::Parse(row.Plan);
    ASSERT_TRUE(plan) << row.Plan;
    TSimulator sim;
    TPlan clean = *plan;
    clean.Faults.clear();
    const TOutcome base = sim.Run(clean);
    TRunMode bare;
    bare.Bare = true;
    const TOutcome bareRun = sim.Run(clean, bare);
    const TOutcome run = sim.Run(*plan);
    EXPECT_GT(run.Fired, 0) << row.Plan;
    EXPECT_EQ(run.Ok, row.Ok) << Explain(*plan);
    if (row.Ok)
        EXPECT_TRUE(run.Holds) << Explain(*plan);
    else
        EXPECT_EQ(run.Code, row.Code) << Explain(*plan);
    EXPECT_EQ(run.Warned, row.Warned) << Explain(*plan);
    TTally tally;
    CheckRun(sim, *plan, run, base, bareRun, tally);
    for (const TViolation &v : tally.Violations)
        EXPECT_TRUE(v.Limit) << "P" << (v.Property + 1) << ": " << v.Why << "\n" << Explain(*plan);
}

const TPlanRow KNOWN_PLANS[] = {
    // An echoing instrument's first block answered 3.6 waits late lands in the second block's
    // wait, where instruments that answer blocks with address 0 would put their own.
    {"serial9600 update2 full : 2 late3.6, 4 lost, 5 lost, 6 lost", false, ERR_COMMUNICATION,
     false},
    {"serial115200 update2 full : 3 late3.6, 5 lost, 6 lost, 7 lost", false, ERR_COMMUNICATION,
     false},
    {"udp update2 full : 2 late3.6, 4 lost, 5 lost, 6 lost", false, ERR_COMMUNICATION, false},
    {"serial115200 download3 full : 3 late3.6, 5 lost, 6 lost, 7 lost", false, ERR_COMMUNICATION,
     false},
    // The look-alike at an instrument that answers blocks with address 0 takes three faults:
    // the rule may fail it.
    {"serial9600 update2 zero-address : 2 answer-lost, 5 lost, 6 lost", false, ERR_COMMUNICATION,
     false},
    // The programming-mode answer late and twice on both its attempts: four answers of one
    // request are no proof that the instrument does not echo.
    {"udp update2 full : 1 late1.1, 1 twice1ms, 2 late1.1, 2 twice1ms, 3 lost, 4 lost", true, 0,
     false},
    {"udp update2 full : 1 late1.1, 1 twice1ms, 2 late1.1, 2 twice1ms, 3 lost, 4 lost, 6 twice1ms",
     true, 0, false},
    {"udp update2 full : 1 late1.1twice, 2 late1.1twice, 3 lost, 4 lost", true, 0, false},
    // The stale programming-mode answer taken for the closing command's at an echoing
    // instrument, with one fault more that the rule must count, as no instrument of another
    // kind with that one fault puts the same bytes on the line:
    // a datagram that is no answer;
    {"udp update1 full : 1 noise, 1 late3.6, 4 lost", false, ERR_COMMUNICATION, false},
    {"udp update1 full : 1 late3.6, 2 noise, 4 lost", false, ERR_COMMUNICATION, false},
    // an earlier job's answer, in the first exchange or a later one;
    {"udp update1 full : 0 earlier-job, 1 late3.6, 4 lost", false, ERR_COMMUNICATION, false},
    {"serial9600 update1 full : 0 earlier-job, 1 twice1.5, 3 lost", false, ERR_COMMUNICATION,
     false},
    {"serial9600 update1 full : 1 twice1.5, 2 earlier-job, 3 lost", false, ERR_COMMUNICATION,
     false},
    // noise in a second exchange, the copy of a noisy answer;
    {"serial9600 update1 full : 1 noise, 1 twice1.5, 3 lost", false, ERR_COMMUNICATION, false},
    // a copy held as the answer of an instrument that answers with the previous request, a
    // kind given up later, and the request sent again on it without its own answer;
    {"udp update1 full : 0 twice0.5, 1 late2.6, 4 lost", false, ERR_COMMUNICATION, false},
    {"serial9600 update1 full : 0 twice1.5, 1 late3.6, 4 lost", false, ERR_COMMUNICATION, false},
    // the first block's answer late as well, held on the same grounds.
    {"udp update1 full : 1 late3.6, 3 late3.6, 5 lost", false, ERR_COMMUNICATION, false},
    // Under the one pattern that owns the closing command's answer, a block took an answer
    // more than it sent requests.
    {"udp update1 full : 1 late3.6, 3 late1.1twice, 5 lost", false, ERR_COMMUNICATION, false},
    // What that counting must not count twice: a cut answer (its attempt's time-out is the
    // fault), a late answer's copy, a block's answer that comes between its hold and its repeat.
    {"udp update2 zero-address : 2 cut", true, 0, false},
    {"udp update2 control : 1 late1.1twice, 3 lost", true, 0, false},
    {"udp update2 control : 1 late3.6, 3 late0.6", true, 0, true},
    // A stale programming-mode answer in the closing command's wait, after one fault the rule
    // counts: the instrument that answers with address 0 would have to answer the close outside
    // the time it has shown it answers in, a fault more. After a copy of the device test's
    // answer; after the programming mode's answers late and again; after a block's late answer;
    // and, on a serial line, before the close can have crossed it behind the repeated block.
    {"udp update1 full : 0 twice0.5, 1 twice0.5, 3 lost", false, ERR_COMMUNICATION, false},
    {"udp update1 full : 1 late1.1, 2 thrice1ms, 4 lost", false, ERR_COMMUNICATION, false},
    {"udp update1 full : 1 twice1.5, 2 late1.1, 4 lost", false, ERR_COMMUNICATION, false},
    {"serial9600 update1 full : 1 twice1.5, 2 late1.1twice, 4 lost", false, ERR_COMMUNICATION,
     false},
    // The programming mode's answer late and twice with two copies more: an answer in the
    // close's wait, outside the instrument's time, that is every pattern's only once the
    // echoing ones are given up on it, is still a last resort.
    {"udp update1 full : 1 late1.1twice, 1 thrice1ms, 4 lost", false, ERR_COMMUNICATION, true},
    // What that timing must not count: a close answered in its time, queued on the line behind
    // a block sent again.
    {"serial9600 update1 zero-address : 2 late1.1twice", true, 0, false},
    // The one-fault look-alike that makes noise beside the copy of the programming-mode answer
    // a limit: it must succeed.
    {"serial9600 update1 zero-address : 0 noise", true, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, KnownPlans, ::testing::ValuesIn(KNOWN_PLANS));

} // namespace
} // namespace qx715::simulation
