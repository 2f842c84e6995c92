// Writes a 256 KiB image into the simulated instrument and prints blocks per second, payload
// rate against the line's stop-and-wait limit, and the tool's processor time.
#include "CommThread.h"
#include "SimProcess.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>

using namespace qx715;
using Clock = std::chrono::steady_clock;

namespace {

// Runs one update job per case and turns its progress calls into figures. RunCase starts the
// simulator, points the observer's settings at it, starts the job and waits on Cond. The engine's
// callbacks stamp the first and the latest progress, and End, reached from CommDone or CommFailed,
// sets Ended under Lock and wakes RunCase. Engine has to be set before the job starts, since
// CommDone calls through it.
class TBenchObserver : public TCommObserver {
public:
    TLinkSettings Settings;
    TCommThread *Engine = nullptr;
    std::mutex Lock;
    std::condition_variable Cond;
    bool Ended = false, Ok = false;
    std::string Error;
    Clock::time_point FirstBlock, LastBlock;
    std::int32_t FirstDone = 0;

    TLinkSettings CommSettings() override { return Settings; }
    std::string CommExeDir() override { return "/tmp/"; }
    void CommProgress(std::int32_t done, std::int32_t) override {
        std::lock_guard<std::mutex> l(Lock);
        // The first call only opens the interval: what it reports as done was sent before
        // FirstBlock was stamped, so RunCase subtracts FirstDone from the size.
        if (FirstDone == 0) {
            FirstDone = done;
            FirstBlock = Clock::now();
        }
        LastBlock = Clock::now();
    }
    void CommStatusText(const std::string &) override {}
    void CommErrorText(const std::string &text) override { Error = text; }
    void CommDone() override {
        // DoneTaken has to come before End, because End lets RunCase return and destroy the
        // engine.
        Engine->DoneTaken();
        End(true);
    }
    void CommFailed(std::int32_t, std::int32_t) override { End(false); }
    void CommTraceNotSaved(const std::string &, const std::string &) override {}
    void End(bool ok) {
        std::lock_guard<std::mutex> l(Lock);
        Ended = true;
        Ok = ok;
        Cond.notify_all();
    }
};

// User plus system time of all the process's threads; the simulator is a child process, so its
// time is not in it.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void RunCase(const char *name, std::int32_t baud, bool paced, bool udp) {
    std::vector<std::string> simArgs{"--link", "/tmp/qx715-bench-tty"};
    if (paced)
        simArgs.push_back("--paced");
    if (udp)
        simArgs.insert(simArgs.end(), {"--udp", "0"});
    bench::TSimProcess sim(QX715_SIM_PATH, simArgs);
    TBenchObserver obs;
    obs.Settings.PortName = udp ? "TCP/IP" : sim.PtyPath();
    obs.Settings.BaudRate = baud;
    obs.Settings.NetHost = "127.0.0.1";
    obs.Settings.NetPort = sim.UdpPort();
    TCommThread engine(obs);
    obs.Engine = &engine;
    const std::size_t size = 256 * 1024;
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>(i * 13);
    engine.FData.Assign(image);
    const double cpu0 = CpuSeconds();
    engine.StartJob(JOB_UPDATE_PROGRAM);
    {
        std::unique_lock<std::mutex> l(obs.Lock);
        // The predicate also covers a job that ended before the wait began.
        obs.Cond.wait(l, [&] { return obs.Ended; });
    }
    const double cpu = CpuSeconds() - cpu0;
    if (!obs.Ok) {
        std::printf("%-28s failed: %s\n", name, obs.Error.c_str());
        return;
    }
    // With FirstDone at 256, 262144 - 256 leaves 1023 blocks for the time between the two stamps.
    const double blocks = static_cast<double>(size - static_cast<std::size_t>(obs.FirstDone)) / 256;
    const double secs = std::chrono::duration<double>(obs.LastBlock - obs.FirstBlock).count();
    const double rate = blocks / secs;
    // Per block: a 269-byte request and a 12-byte answer, 10 bits a byte.
    const double limit = baud / 10.0 / (269 + 12);
    std::printf("%-28s %9.0f blocks/s %10.0f B/s", name, rate, rate * 256);
    // At 115200 baud the limit is 11520 / 281, about 41 blocks/s or 10495 B/s.
    if (paced)
        std::printf("  %5.1f %% of the %5.0f B/s limit", 100 * rate / limit, limit * 256);
    // The processor time spans the whole job, so it is divided by all 1024 blocks, not by the
    // count behind the rate.
    std::printf("  cpu %.3f s (%.1f us/block)\n", cpu, 1e6 * cpu / (size / 256.0));
}

} // namespace

int main() {
    std::printf("256 KiB program image, one engine, simulator in its own process\n");
    RunCase("pty unpaced", 115200, false, false);
    RunCase("pty paced, 115200 baud", 115200, true, false);
    RunCase("udp loopback", 115200, false, true);
    return 0;
}
