// The tool under test: the real job engine running one program update, as the front-ends run it.
#include "BenchImage.h"
#include "JobEndObserver.h"
#include "link/engine/CommThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace qx715::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Runs one program update through TCommThread and measures its wall time, processor time and block
// rate. RunEngine starts the job and blocks in WaitEnd, while TBenchObserver stamps the first and
// last progress events. Those stamps are read only after the end has been reported.
std::int64_t Ns(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

class TBenchObserver : public TJobEndObserver {
public:
    Clock::time_point FirstAt, LastAt;
    std::int32_t FirstDone = 0, LastDone = 0;

protected:
    void Other(const TJobEvent &event) override {
        const auto *progress = std::get_if<TJobProgress>(&event);
        if (!progress)
            return;
        const auto now = Clock::now();
        std::lock_guard<std::mutex> l(FLock);
        // Zero means no progress has been noted yet, so an event with Done at 0 does not fix the
        // start.
        if (FirstDone == 0) {
            FirstDone = progress->Done;
            FirstAt = now;
        }
        LastDone = progress->Done;
        LastAt = now;
    }
};

} // namespace

std::int64_t ProcessCpuNs() {
    // RUSAGE_SELF sums all threads of the process, so work on the engine's own threads is counted
    // too.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<std::int64_t>(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1'000'000'000 +
           (static_cast<std::int64_t>(u.ru_utime.tv_usec) + u.ru_stime.tv_usec) * 1000;
}

TClientResult RunEngine(const std::string &target, std::int32_t baud, std::size_t blocks,
                        bool trace) {
    namespace fs = std::filesystem;
    TBenchObserver obs;
    TJobRequest request;
    request.Job = JOB_UPDATE_PROGRAM;
    if (target.rfind("udp:", 0) == 0) {
        request.Settings.PortName = NET_PORT_NAME;
        request.Settings.NetHost = "127.0.0.1";
        request.Settings.NetPort = std::atoi(target.c_str() + 4);
    } else {
        request.Settings.PortName = target;
    }
    request.Settings.BaudRate = baud;
    request.TraceOn = trace;
    // debug.log is written as in real use, then thrown away.
    const fs::path dir = fs::temp_directory_path() / ("qx715-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    request.TracePath = (dir / "debug.log").string();
    request.Image = BenchImage(blocks);

    TClientResult result;
    {
        // The inner block destroys the engine before its trace folder is removed and while obs
        // still exists. The image and the engine are made before the clocks start, so neither is
        // measured.
        TCommThread engine(obs);
        const std::int64_t cpu0 = ProcessCpuNs();
        const auto t0 = Clock::now();
        engine.StartJob(std::move(request));
        obs.WaitEnd();
        result.WallNs = Ns(Clock::now() - t0);
        result.CpuNs = ProcessCpuNs() - cpu0;
        // A trace that was not saved sets Error even when the job succeeds, hence both tests.
        result.Ok = obs.Ok && obs.Error.empty();
        result.Error = obs.Error;
        // Blocks done by the first event came before FirstAt and are left out: events at 1 and 64
        // blocks give 63 timed blocks.
        result.TimedBlocks =
            (obs.LastDone - obs.FirstDone) / static_cast<std::int32_t>(BENCH_BLOCK);
        result.TimedNs = Ns(obs.LastAt - obs.FirstAt);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return result;
}

} // namespace qx715::bench
