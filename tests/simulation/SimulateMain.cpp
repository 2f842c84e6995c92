// qx715-simulate 'PLAN': one plan run again on the simulated line, with what happened on it.
// qx715-simulate --sweep SECONDS [SEED]: every shard's sweep, with SECONDS of random plans each.
#include "SimCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace qx715::simulation;

// Replays a single plan and prints its explanation, or sweeps each pairing of link and instrument
// kind and prints the merged tally with its violations. A sweep exits with 1 when a violation is
// not a limit; a replay exits with 0 whatever its checks found. Wrong usage or an unreadable plan
// gives 2.
int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--sweep") == 0) {
        const double seconds = std::atof(argv[2]);
        const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 1;
        TTally all;
        // SECONDS applies to each pairing: 4 links times 7 kinds make 28 sweeps, so 10 means about
        // 280 seconds of random plans.
        for (int l = 0; l < static_cast<int>(TLinkKind::COUNT); ++l)
            for (int e = 0; e < ECHO_KINDS; ++e)
                all.Add(Sweep(static_cast<TLinkKind>(l), static_cast<qx715::sim::TSimEcho>(e),
                              seconds, seed));
        std::printf("%ld runs\n%s", all.Runs, all.Table().c_str());
        bool broken = false;
        for (const TViolation &v : all.Violations) {
            // Properties count from 0 in the enum, hence the + 1.
            std::printf("P%d %s '%s': %s\n", v.Property + 1,
                        v.Limit ? "yields (a limit) in" : "broken by", v.Plan.c_str(),
                        v.Why.c_str());
            broken = broken || !v.Limit;
        }
        return broken ? 1 : 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx715-simulate 'PLAN' | --sweep SECONDS [SEED]\n"
                             "PLAN: LINK JOB ECHO : SEND FAULT, SEND FAULT ...\n");
        return 2;
    }
    const auto plan = TPlan::Parse(argv[1]);
    if (!plan) {
        std::fprintf(stderr, "qx715-simulate: not a plan: %s\n", argv[1]);
        return 2;
    }
    std::fputs(Explain(*plan).c_str(), stdout);
    return 0;
}
