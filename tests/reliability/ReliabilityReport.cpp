// ./run.sh reliability: the long trials, one table: test, trials, passed, worst time.
#include "Scenarios.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace qx715;
using namespace qx715::test;

namespace {

// Runs the long trials with counts from the command line, folds their results into table rows and
// prints the table, then the first failure of the rows that have one. The exit code is 0 only when
// every row passed all its trials. The soak row is filled from its figures instead of from single
// trials, and the runs without echo are printed apart and leave the exit code alone.
struct TRow {
    explicit TRow(std::string name) : Name(std::move(name)) {}
    std::string Name;
    int Trials = 0;
    int Passed = 0;
    TMs Worst{};
    std::string FirstFailure;
};

// Failed trials count towards the worst time too, and only the first reason is kept, so the report
// stays short.
void Add(TRow &row, const TTrial &t) {
    ++row.Trials;
    row.Passed += t.Passed;
    row.Worst = std::max(row.Worst, t.Took);
    if (!t.Passed && row.FirstFailure.empty())
        row.FirstFailure = t.Why;
}

} // namespace

int main(int argc, char **argv) {
    // "soak N": only the soak, for a run under valgrind.
    if (argc == 3 && std::string(argv[1]) == "soak") {
        // Here only failed jobs decide the exit code; the growth figures are left out of it.
        const TSoakFigures f = Soak(std::atoi(argv[2]));
        std::printf("soak: %d jobs, %d failed, worst %lld ms\n", f.Jobs, f.Failed,
                    static_cast<long long>(f.Worst.count()));
        return f.Failed == 0 ? 0 : 1;
    }
    // Trial counts: unplugs, cancels per transport and job, soak jobs, double faults.
    const int unplugs = argc > 1 ? std::atoi(argv[1]) : 200;
    // The counts go by position, so a later one can be given only together with those before it.
    const int cancels = argc > 2 ? std::atoi(argv[2]) : 250;
    const int soakJobs = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int doubles = argc > 4 ? std::atoi(argv[4]) : 1000;
    std::vector<TRow> rows;

    TRow echoing("random double faults, both transports and jobs");
    for (const TTrial &t : RunParallel(
             1, doubles, [](unsigned seed) { return DoubleFault(seed, sim::TSimEcho::Full); }))
        Add(echoing, t);
    rows.push_back(echoing);
    // Not pass or fail: how often an instrument that does not echo is fooled; random double
    // faults, and a late answer followed by a lost request.
    for (const bool targeted : {false, true}) {
        // Each of the two variants gets a quarter of the count: 1000 double faults give 250
        // trials, seeds 1 to 250.
        const auto trials = RunParallel(1, doubles / 4, [=](unsigned seed) {
            return targeted ? LateThenLost(seed, sim::TSimEcho::None)
                            : DoubleFault(seed, sim::TSimEcho::None);
        });
        int falseSuccesses = 0;
        for (const TTrial &t : trials)
            falseSuccesses += !t.Passed;
        std::printf("instrument without echo, %s: %d false successes in %zu\n",
                    targeted ? "late then lost" : "random double faults", falseSuccesses,
                    trials.size());
    }

    TRow faults("fault at every frame (8 kinds)");
    // The update plan has 19 frames and the download plan 7, so 8 kinds of fault make 26 * 8 = 208
    // trials.
    for (const std::uint8_t job : {JOB_UPDATE_PROGRAM, JOB_DOWNLOAD_FILES})
        for (const TFrameFault f : AllFrameFaults())
            for (std::size_t frame = 0; frame < CleanPlan(job).size(); ++frame)
                Add(faults, FaultAtFrame(job, frame, f));
    rows.push_back(faults);

    TRow unplug("unplug at a random block");
    for (int i = 0; i < unplugs; ++i)
        Add(unplug, UnplugAtRandomBlock(static_cast<unsigned>(i + 1)));
    rows.push_back(unplug);

    // Two transports and two jobs give four rows, 1000 cancels at the default count.
    for (const bool udp : {false, true}) {
        for (const std::uint8_t job : {JOB_UPDATE_PROGRAM, JOB_DOWNLOAD_FILES}) {
            TRow row(std::string("cancel storm, ") + (udp ? "udp " : "serial ") +
                     (job == JOB_UPDATE_PROGRAM ? "update" : "download"));
            for (int i = 0; i < cancels; ++i)
                Add(row, CancelAtRandomMoment(udp, job, static_cast<unsigned>(i + 1)));
            rows.push_back(row);
        }
    }

    const TSoakFigures soak = Soak(soakJobs);
    TRow soakRow("soak (fds, threads, +RSS KiB: " + std::to_string(soak.FdGrowth) + ", " +
                 std::to_string(soak.ThreadGrowth) + ", " + std::to_string(soak.ResidentGrowthKiB) +
                 ")");
    soakRow.Trials = soak.Jobs;
    soakRow.Passed = soak.Jobs - soak.Failed;
    soakRow.Worst = soak.Worst;
    // Growth voids the whole row even when every job succeeded, which also makes the exit code 1.
    // Resident memory may grow by less than 1 MiB.
    if (soak.FdGrowth != 0 || soak.ThreadGrowth != 0 || soak.ResidentGrowthKiB >= 1024) {
        soakRow.Passed = 0;
        soakRow.FirstFailure = "resources grew";
    }
    rows.push_back(soakRow);

    bool all = true;
    std::printf("| test | trials | passed | worst time |\n|---|---:|---:|---:|\n");
    for (const TRow &r : rows) {
        std::printf("| %s | %d | %d | %lld ms |\n", r.Name.c_str(), r.Trials, r.Passed,
                    static_cast<long long>(r.Worst.count()));
        // A row without trials passes, as 0 equals 0.
        all = all && r.Passed == r.Trials;
    }
    for (const TRow &r : rows)
        if (!r.FirstFailure.empty())
            std::printf("first failure of '%s': %s\n", r.Name.c_str(), r.FirstFailure.c_str());
    return all ? 0 : 1;
}
