// Random double faults: the trial that shows a late answer never turns a lost request into a
// false success.
#include "Scenarios.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>

namespace qx715::test {

using K = sim::TSimFaultKind;

namespace {

TLinkTimings Timings() {
    return TrialTimings();
}

// An engine at 115200 baud and an instrument that echoes as told.
std::unique_ptr<TLinkRig> MakeRig(bool udp, sim::TSimEcho echo, const TLinkTimings &timings) {
    auto rig = std::make_unique<TLinkRig>(udp, 115200, timings);
    sim::TSimOptions options;
    options.Echo = echo;
    rig->Dev.SetOptions(options);
    return rig;
}

} // namespace

TTrial DoubleFault(unsigned seed, sim::TSimEcho echo) {
    TTrial t;
    std::mt19937 rng(seed);
    const bool udp = seed % 2 != 0;
    const std::uint8_t job = (seed / 2) % 2 ? JOB_DOWNLOAD_FILES : JOB_UPDATE_PROGRAM;
    const TLinkTimings timings = Timings();
    const auto rigPtr = MakeRig(udp, echo, timings);
    TLinkRig &rig = *rigPtr;
    const auto data = Pattern(8 * BLOCK_SIZE, seed);
    rig.Prepare(job, data);

    // A clean run's frames: device test, rate change (serial), programming mode, 8 blocks,
    // then the closing command (update) or the rate change back (serial download).
    const int frames = 1 + (udp ? 0 : 1) + 1 + 8 + (job == JOB_UPDATE_PROGRAM || !udp ? 1 : 0);
    const int wait = udp ? timings.UdpReceiveMs : timings.ResponseWaitMs;
    const K kinds[] = {K::NoAnswer,      K::LateDetached, K::LateDetached, K::Twice,
                       K::CorruptHeader, K::Truncated,    K::Late};
    std::string what;
    int firstFrame = frames;
    std::size_t firstRule = 0;
    for (int i = 0; i < 2; ++i) {
        sim::TSimFault f;
        f.Kind = kinds[rng() % std::size(kinds)];
        f.Skip = static_cast<int>(rng() % frames);
        f.Count = 1;
        if (f.Kind == K::LateDetached || f.Kind == K::Late)
            f.DelayMs = wait + 1 + static_cast<int>(rng() % (3 * wait / 2));
        else if (f.Kind == K::Twice)
            f.DelayMs = static_cast<int>(rng() % wait);
        rig.Dev.AddFault(f);
        if (f.Skip < firstFrame) {
            firstFrame = f.Skip;
            firstRule = static_cast<std::size_t>(i);
        }
        what += std::to_string(static_cast<int>(f.Kind)) + "@" + std::to_string(f.Skip) + "+" +
                std::to_string(f.DelayMs) + " ";
    }
    const TJobEnd end = rig.Run(job, &t.Took);
    const std::string where = std::string(udp ? "udp " : "serial ") +
                              (job == JOB_UPDATE_PROGRAM ? "update" : "download") + ", faults " +
                              what + ": ";
    if (end.Done && !rig.Holds(job, data)) {
        t.Passed = false;
        t.Why = where + "success reported, but the instrument does not hold the data";
        return t;
    }
    // A job that succeeded sent every frame, so both faults fired; one that failed got at
    // least as far as the first.
    const auto hits = rig.Dev.FaultHits();
    const bool reached = rig.Dev.Requests().size() > static_cast<std::size_t>(firstFrame);
    const bool fired = end.Done ? hits[0] == 1 && hits[1] == 1 : !reached || hits[firstRule] == 1;
    if (!fired) {
        t.Passed = false;
        t.Why = where + "a fault the job reached did not fire";
        return t;
    }
    if (rig.Obs.Ends() != 1) {
        t.Passed = false;
        t.Why = where + std::to_string(rig.Obs.Ends()) + " end messages";
    }
    return t;
}

TTrial LateThenLost(unsigned seed, sim::TSimEcho echo) {
    TTrial t;
    std::mt19937 rng(seed);
    const bool udp = seed % 2 != 0;
    const TLinkTimings timings = Timings();
    const auto rigPtr = MakeRig(udp, echo, timings);
    TLinkRig &rig = *rigPtr;
    const auto image = Pattern(8 * BLOCK_SIZE, seed);
    rig.Prepare(JOB_UPDATE_PROGRAM, image);
    const int wait = udp ? timings.UdpReceiveMs : timings.ResponseWaitMs;
    // The late block's retry is one more block request: the lost one is counted after it.
    const int late = static_cast<int>(rng() % 6);
    const int lost = late + 2 + static_cast<int>(rng() % (7 - late));
    rig.Dev.AddFault(
        {K::LateDetached, CMD_WRITE_PROGRAM, late, 1, wait + 1 + static_cast<int>(rng() % wait)});
    rig.Dev.AddFault({K::NoAnswer, CMD_WRITE_PROGRAM, lost, 1});
    const TJobEnd end = rig.Run(JOB_UPDATE_PROGRAM, &t.Took);
    if (end.Done && !rig.Holds(JOB_UPDATE_PROGRAM, image)) {
        t.Passed = false;
        t.Why = "success reported, but the instrument does not hold the image";
    }
    return t;
}

std::vector<TTrial> RunParallel(unsigned first, int count,
                                const std::function<TTrial(unsigned)> &trial) {
    std::vector<TTrial> results(static_cast<std::size_t>(std::max(count, 0)));
    std::atomic<int> next{0};
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            for (int n; (n = next++) < count;)
                results[static_cast<std::size_t>(n)] = trial(first + static_cast<unsigned>(n));
        });
    for (std::thread &th : pool)
        th.join();
    return results;
}

} // namespace qx715::test
