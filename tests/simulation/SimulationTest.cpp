// The answer rule over every plan of one and two faults, for each link and kind of instrument,
// on the simulated line; a few seconds of random plans of three and four faults beside them.
// A broken property prints the plan; `qx715-simulate 'PLAN'` runs it again and shows it.
#include "SimCheck.h"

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

// The random part's wall time per shard: QX715_SIMULATION_SECONDS, or 1 s; its seeds start at
// QX715_SIMULATION_SEED, or 1.
double RandomSeconds() {
    const char *text = std::getenv("QX715_SIMULATION_SECONDS");
    return text ? std::atof(text) : 1.0;
}

TEST_P(Simulation, EveryPlanOfOneAndTwoFaultsKeepsTheProperties) {
    const TShard shard = GetParam();
    // A fixed seed per shard: a slower machine runs a part of the same plans, never others.
    // ./run.sh reliability draws new ones.
    const char *base = std::getenv("QX715_SIMULATION_SEED");
    const unsigned seed = static_cast<unsigned>(base ? std::atol(base) : 1) +
                          static_cast<unsigned>(shard.Link) * ECHO_KINDS +
                          static_cast<unsigned>(shard.Echo);
    const auto start = std::chrono::steady_clock::now();
    const TTally tally = Sweep(shard.Link, shard.Echo, RandomSeconds(), seed);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s, %s: %ld runs in %.1f s (random plans from seed %u)\n%s", LinkName(shard.Link),
                EchoName(shard.Echo), tally.Runs, seconds, seed, tally.Table().c_str());
    for (const TViolation &v : tally.Violations) {
        if (v.Limit) {
            std::printf("limit, P%d yields: '%s': %s\n", v.Property + 1, v.Plan.c_str(),
                        v.Why.c_str());
            continue;
        }
        ADD_FAILURE() << "P" << (v.Property + 1) << " broken by plan '" << v.Plan << "': " << v.Why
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

} // namespace
} // namespace qx715::simulation
