// qx715-simulate 'PLAN': one plan run again on the simulated line, with what happened on it.
// qx715-simulate --sweep [options]: the sweeps over every link and kind of instrument, on every
// core, with the table of plans checked and broken.
#include "SimSweep.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>

using namespace qx715::simulation;

// Either sweeps all links and kinds of instrument or plays a single plan, depending on --sweep.
// The options write straight into the TSweepOrder that SweepAll receives; a single plan goes
// through TPlan::Parse to Explain, and a plan text given along with --sweep is ignored. The exit
// code is 0 when all went well, 1 when the sweep reports a break that is not a limit, and 2 when
// the text is not a plan.
int main(int argc, char **argv) {
    CLI::App app{"The answer rule on the simulated line: one plan again, or the sweeps."};
    std::string planText;
    bool sweep = false;
    TSweepOrder order;
    int threads = UsableCores();
    // One positional argument, so the shell must pass the plan quoted. It is not required: with
    // neither plan nor --sweep, the empty text fails to parse and the help is shown.
    app.add_option("plan", planText, "LINK JOB ECHO : SEND FAULT, SEND FAULT ...");
    app.add_flag("--sweep", sweep, "check the plans below on every link and kind of instrument");
    app.add_option("--faults", order.Faults, "every plan of up to this many faults")
        ->capture_default_str();
    // Must be positive, because the sweep divides its plan counter by it.
    app.add_option("--stride", order.Stride, "of the plans of the most faults, every n-th")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--window", order.WindowFaults,
                   "and every plan of this many faults on the first sends")
        ->capture_default_str();
    app.add_option("--window-sends", order.WindowSends, "how many sends the window has")
        ->capture_default_str();
    app.add_option("--random", order.Random, "random plans per link and kind of instrument")
        ->capture_default_str();
    app.add_option("--seed", order.Seed, "the random plans' seed")->capture_default_str();
    app.add_option("--keep", order.Keep, "broken plans shown per property, limits apart")
        ->capture_default_str();
    app.add_option("--threads", threads, "threads (default: the usable cores)")
        ->check(CLI::PositiveNumber);
    // The macro returns from main itself, for --help as well as for a wrong option.
    CLI11_PARSE(app, argc, argv);

    if (sweep) {
        const auto start = std::chrono::steady_clock::now();
        const TTally all = SweepAll(order, threads, true);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%ld runs in %.1f s on %d threads (up to %d faults, every %ld-th of the "
                    "most; %d on the first %d sends; %ld random per shard from seed %u)\n%s",
                    all.Runs, seconds, threads, order.Faults, order.Stride, order.WindowFaults,
                    order.WindowSends, order.Random, order.Seed, all.Table().c_str());
        bool broken = false;
        for (const TViolation &v : all.Violations) {
            std::printf("P%d %s '%s'%s%s: %s\n", v.Property + 1,
                        v.Limit ? "yields (a limit) in" : "broken by", v.Plan.c_str(),
                        v.Origin.empty() ? "" : ", ", v.Origin.c_str(), v.Why.c_str());
            // Limits are printed like the rest but leave the exit code alone, so a script fails
            // only on a real break.
            broken = broken || !v.Limit;
        }
        return broken ? 1 : 0;
    }
    const auto plan = TPlan::Parse(planText);
    if (!plan) {
        std::fprintf(stderr, "qx715-simulate: not a plan: %s\n%s", planText.c_str(),
                     app.help().c_str());
        return 2;
    }
    std::fputs(Explain(*plan).c_str(), stdout);
    return 0;
}
