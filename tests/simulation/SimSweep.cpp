// The plans of a sweep and the threads that run them.
#include "SimSweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <sched.h>
#include <thread>

namespace qx715::simulation {

namespace {

// Builds the plans of a sweep, runs them and tallies the checks. Tasks cuts the work into a
// fault-free plan per configuration, one task per first fault, and chunks of random plans. A
// TSweeper runs a task: it grows the first fault into longer plans, send by send, and hands each
// outcome to CheckRun beside the configuration's fault-free run. Sweep does this on the calling
// thread for one link and echo; SweepAll lets threads draw from one list, each with its own
// TSweeper, and adds up their tallies at the end.
constexpr int FAULTS = static_cast<int>(TFault::COUNT);
// Random plans per task: 1200 plans become tasks of 500, 500 and 200. Each such task first runs
// every job without faults, so smaller chunks spend more time on that.
constexpr long RANDOM_CHUNK = 500;

// A share of the work: the plans whose first fault is First (send * FAULTS + fault) for one
// configuration, or that configuration's fault-free plan (First -1), or a run of random plans.
struct TTask {
    TConfig Config;
    int First = -1;
    bool Random = false;
    // The random plans' indexes, From included and To not.
    long From = 0, To = 0;
};

// Keeps a simulator, the last configuration's fault-free runs and the tally from task to task.
// Nothing in it is locked, so each thread needs its own.
class TSweeper {
public:
    explicit TSweeper(const TSweepOrder &order) : FOrder(order) { FTally.Keep = order.Keep; }

    void Run(const TTask &task) {
        if (task.Random) {
            RunRandom(task);
            return;
        }
        Bases(task.Config);
        TPlan plan;
        plan.Config = task.Config;
        if (task.First < 0) {
            // The fault-free run is checked as well, with itself as its base.
            CheckRun(FSim, plan, FBase, FBase, FBare, FTally);
            return;
        }
        // First 2 * FAULTS + 3 gives send 2 and fault number 3.
        plan.Faults = {{task.First / FAULTS, static_cast<TFault>(task.First % FAULTS)}};
        const TOutcome run = FSim.Run(plan);
        CheckRun(FSim, plan, run, FBase, FBare, FTally);
        if (task.Config.Echo == sim::TSimEcho::Full && plan.Faults[0].Fault != TFault::EarlierJob) {
            TRunMode traced;
            traced.Trace = true;
            // The trace check takes two more runs of the same plan, one under the answer rule and
            // one bare, so it is done for single faults only.
            const TOutcome withTrace = FSim.Run(plan, traced);
            traced.Bare = true;
            CheckTrace(plan, withTrace, FSim.Run(plan, traced), FTally);
        }
        // Counts from zero in each task, so the slice that Stride picks does not depend on which
        // thread runs the task.
        long counter = 0;
        if (Deeper(1, plan.Faults[0].Send))
            Extend(plan, run, counter);
    }

    TTally &Tally() { return FTally; }

private:
    // Whether plans of n faults, the last on send, get more faults.
    bool Deeper(int n, int send) const {
        // With Faults 2, WindowFaults 3 and WindowSends 7, a plan of two faults grows to three if
        // its last is on send 6, but not if it is on send 7.
        return n < FOrder.Faults || (send < FOrder.WindowSends && n < FOrder.WindowFaults);
    }

    // Adds one fault to plan in every place at or behind its last one, and calls itself for plans
    // that may grow further. Faults are only ever added in rising order of send and fault number,
    // so no combination is built twice.
    void Extend(const TPlan &plan, const TOutcome &run, long &counter) {
        const int n = static_cast<int>(plan.Faults.size()) + 1;
        const TPlannedFault last = plan.Faults.back();
        // The bound is the number of sends in the run with the faults so far, not in the
        // fault-free one: a fault can cause repeats, and these must be open to faults too.
        for (int k = last.Send; k < static_cast<int>(run.Sends.size()); ++k) {
            const bool window = k < FOrder.WindowSends;
            if (n > FOrder.Faults && !(window && n <= FOrder.WindowFaults))
                return; // later sends are beyond the window too
            const bool deeper = Deeper(n, k);
            // On the same send only higher fault numbers follow. Faults 2 and 5 on one send are
            // thus tried as 2 then 5, never as 5 then 2, and no fault is doubled.
            for (int g = k == last.Send ? static_cast<int>(last.Fault) + 1 : 0; g < FAULTS; ++g) {
                // Thins only plans of exactly Faults faults that will not grow: with Stride 89,
                // those counted 0, 89, 178 and so on are run. A plan that grows must run anyway,
                // since its sends set the bound for the next fault. Stride must be at least 1.
                if (n == FOrder.Faults && !deeper && counter++ % FOrder.Stride != 0)
                    continue;
                TPlan next = plan;
                next.Faults.push_back({k, static_cast<TFault>(g)});
                const TOutcome outcome = FSim.Run(next);
                CheckRun(FSim, next, outcome, FBase, FBare, FTally);
                if (deeper)
                    Extend(next, outcome, counter);
            }
        }
    }

    // RandomPlan draws the job itself, so every job's fault-free run is needed, in TJobKind order,
    // and the task's own Job is not used. No bare run is made here; the base is passed in its
    // place.
    void RunRandom(const TTask &task) {
        std::vector<TOutcome> bases;
        for (int j = 0; j < static_cast<int>(TJobKind::COUNT); ++j) {
            TPlan plan;
            plan.Config = {task.Config.Link, static_cast<TJobKind>(j), task.Config.Echo};
            bases.push_back(FSim.Run(plan));
        }
        for (long i = task.From; i < task.To; ++i) {
            const TPlan plan =
                RandomPlan(task.Config.Link, task.Config.Echo, FOrder.Seed, i, bases);
            const TOutcome &base = bases[static_cast<int>(plan.Config.Job)];
            CheckRun(FSim, plan, FSim.Run(plan), base, base, FTally);
        }
    }

    // Tasks lists a configuration's tasks one after another, so these two runs are mostly reused.
    // They must match the task's configuration before any plan is checked against them.
    void Bases(const TConfig &config) {
        if (FHaveBase && FBaseConfig.Link == config.Link && FBaseConfig.Job == config.Job &&
            FBaseConfig.Echo == config.Echo)
            return;
        TPlan plan;
        plan.Config = config;
        FBase = FSim.Run(plan);
        TRunMode bare;
        bare.Bare = true;
        FBare = FSim.Run(plan, bare);
        FBaseConfig = config;
        FHaveBase = true;
    }

    const TSweepOrder &FOrder;
    TSimulator FSim;
    TTally FTally;
    bool FHaveBase = false;
    TConfig FBaseConfig;
    TOutcome FBase, FBare;
};

std::vector<TTask> Tasks(TLinkKind link, sim::TSimEcho echo, const TSweepOrder &order) {
    std::vector<TTask> tasks;
    TSimulator sim;
    for (int j = 0; j < static_cast<int>(TJobKind::COUNT); ++j) {
        TTask task;
        task.Config = {link, static_cast<TJobKind>(j), echo};
        // Pushed while First is still -1, which makes it the fault-free task; the loop below then
        // counts First up from 0.
        tasks.push_back(task);
        TPlan plan;
        plan.Config = task.Config;
        const int sends = static_cast<int>(sim.Run(plan).Sends.size());
        // One task for each fault on each send of the fault-free run. With Faults 0 only the
        // fault-free task remains.
        for (task.First = 0; order.Faults > 0 && task.First < sends * FAULTS; ++task.First)
            tasks.push_back(task);
    }
    for (long from = 0; from < order.Random; from += RANDOM_CHUNK) {
        TTask task;
        task.Config = {link, TJobKind::Update1, echo};
        task.Random = true;
        task.From = from;
        task.To = std::min(order.Random, from + RANDOM_CHUNK);
        tasks.push_back(task);
    }
    return tasks;
}

} // namespace

TPlan RandomPlan(TLinkKind link, sim::TSimEcho echo, unsigned seed, long index,
                 const std::vector<TOutcome> &bases) {
    // A generator of its own per plan, from numbers alone: the plan does not depend on the
    // order the threads draw in. Taking the rest of a division keeps the standard's exact
    // engine output, where distributions differ between libraries.
    std::seed_seq seq{seed, static_cast<unsigned>(link), static_cast<unsigned>(echo),
                      static_cast<unsigned>(index), static_cast<unsigned>(index >> 32)};
    // The sequence of draws decides the plan: job, number of faults, then send and fault in turn.
    // A draw added or moved gives every seed other plans.
    std::mt19937 rng(seq);
    TPlan plan;
    const auto job = static_cast<TJobKind>(rng() % static_cast<unsigned>(TJobKind::COUNT));
    plan.Config = {link, job, echo};
    // Beyond what the exhaustive sweeps reach: four to six faults anywhere in the job, and
    // past the end of the fault-free run (a job with faults sends more).
    const int count = 4 + static_cast<int>(rng() % 3);
    // A fault-free run of 9 sends gives sends 0 to 12. The bases must be ordered by TJobKind.
    const auto span = static_cast<unsigned>(bases[static_cast<int>(job)].Sends.size() + 4);
    // Braces evaluate their items from left to right, so the send is drawn before the fault with
    // every compiler; function arguments would not promise that.
    for (int f = 0; f < count; ++f)
        plan.Faults.push_back({static_cast<int>(rng() % span),
                               static_cast<TFault>(rng() % static_cast<unsigned>(FAULTS))});
    // Stable, so faults on the same send stay in the order drawn, whatever the library's sort does
    // with equals.
    std::stable_sort(
        plan.Faults.begin(), plan.Faults.end(),
        [](const TPlannedFault &a, const TPlannedFault &b) { return a.Send < b.Send; });
    plan.Origin = "random plan " + std::to_string(index) + " of seed " + std::to_string(seed);
    return plan;
}

TTally Sweep(TLinkKind link, sim::TSimEcho echo, const TSweepOrder &order) {
    TSweeper sweeper(order);
    for (const TTask &task : Tasks(link, echo, order))
        sweeper.Run(task);
    return sweeper.Tally();
}

TTally SweepAll(const TSweepOrder &order, int threads, bool progress) {
    std::vector<TTask> tasks;
    for (int l = 0; l < static_cast<int>(TLinkKind::COUNT); ++l)
        for (int e = 0; e < ECHO_KINDS; ++e) {
            auto more = Tasks(static_cast<TLinkKind>(l), static_cast<sim::TSimEcho>(e), order);
            tasks.insert(tasks.end(), more.begin(), more.end());
        }
    std::atomic<std::size_t> next{0}, done{0};
    std::mutex lock;
    TTally all;
    all.Keep = order.Keep;
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < std::max(1, threads); ++t)
        workers.emplace_back([&] {
            TSweeper sweeper(order);
            // fetch_add gives each index to one thread only, and a worker ends when its index is
            // past the list.
            for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();) {
                sweeper.Run(tasks[i]);
                // A long sweep says how far it has come, a twentieth at a time.
                const std::size_t n = done.fetch_add(1) + 1;
                // With 4000 tasks a line comes every 200; the lower bound of 1 avoids a division
                // by zero when there are fewer than 20.
                if (progress && n % std::max<std::size_t>(1, tasks.size() / 20) == 0)
                    std::fprintf(
                        stderr, "  %zu of %zu tasks after %.0f s\n", n, tasks.size(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count());
            }
            // Taken once per worker, after its last task, so the runs themselves never wait for
            // each other here.
            const std::lock_guard guard(lock);
            all.Add(sweeper.Tally());
        });
    for (std::thread &w : workers)
        w.join();
    return all;
}

// The affinity mask can allow fewer cores than the machine has. The fallback may report 0 when the
// number is unknown, hence at least 1.
int UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace qx715::simulation
