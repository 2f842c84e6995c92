// The station's timing: the bench's paced instruments, linked into a watched folder as udev
// links adapters into /dev/serial/by-id.
#include "StationBench.h"

#include "BenchImage.h"
#include "Child.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>

namespace qx715::bench {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

constexpr std::size_t IMAGE_BYTES = 64 * 1024; // about 6 s a job at 115200 baud

// The process id keeps two benches apart, but two of these in one process would share a folder,
// and the first to go would delete it for both. Both measurements declare it before their child
// processes, so it is destroyed after them.
struct TTempDir {
    fs::path Path = fs::temp_directory_path() / ("qx715-bench-st-" + std::to_string(getpid()));
    TTempDir() { fs::create_directories(Path); }
    ~TTempDir() {
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
};

// A file that cannot be opened reads as empty; no error is raised.
std::vector<std::uint8_t> ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Seconds(TClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Processor time of all the process's threads so far, in ns, and their context switches.
bool ThreadTimes(pid_t pid, long long &cpuNs, long long &switches) {
    // Each thread's schedstat holds its run time in ns, its time waiting to run and its number of
    // time slices; the middle one is not used. The sums cover the threads listed now, so two
    // samples compare only while the set of threads stays the same.
    cpuNs = switches = 0;
    std::error_code ec;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream sched(task.path() / "schedstat");
        long long run = 0, wait = 0, slices = 0;
        if (!(sched >> run >> wait >> slices))
            return false;
        cpuNs += run;
        switches += slices;
    }
    // A process that is gone leaves the loop empty and ec set, which gives false.
    return !ec;
}

} // namespace

// Starts the instruments, then the station, then links the ports in one by one and follows the
// station's JSON lines until count jobs are done. A step that fails throws, and its text ends up
// in Error.
TStationResult MeasureStation(const TBenchPaths &paths, int count, int spreadMs) {
    TStationResult r;
    try {
        TTempDir dir;
        const std::string image = (dir.Path / "image.bin").string();
        {
            TChild make(paths.Cli, {"sample-image", image, "--size", std::to_string(IMAGE_BYTES)});
            if (!make.Wait(milliseconds(20000)) || make.ExitStatus() != 0)
                throw std::runtime_error("qx715 sample-image failed");
        }
        std::vector<std::unique_ptr<TChild>> sims;
        std::vector<std::string> ptys;
        for (int i = 0; i < count; ++i) {
            sims.push_back(std::make_unique<TChild>(paths.Dir + "/qx715-bench-sim",
                                                    std::vector<std::string>{}));
            const std::string pty = sims.back()->ReadLine("PTY ", milliseconds(5000));
            if (pty.empty())
                throw std::runtime_error("a bench instrument did not start");
            // Drops the prefix: "PTY /dev/pts/7" becomes "/dev/pts/7".
            ptys.push_back(pty.substr(4));
        }
        const fs::path ids = dir.Path / "by-id";
        TChild cli(paths.Cli,
                   {"update", image, "--watch", ids.string(), "--baud", "115200", "--max",
                    std::to_string(count), "--trace", (dir.Path / "traces").string(), "--json"});
        std::this_thread::sleep_for(milliseconds(300)); // the station is watching
        // Made only now, so the station has to notice the folder itself appear and not just the
        // links in it.
        fs::create_directories(ids);
        std::map<std::string, TClock::time_point> plugged;
        const TClock::time_point first = TClock::now();
        for (int i = 0; i < count; ++i) {
            // Spreads the links evenly: four over 900 ms come at 0, 300, 600 and 900 ms. A single
            // one comes at 0, which also avoids dividing by zero. Counting from first keeps one
            // late wake-up from delaying the rest.
            const auto at = first + milliseconds(count > 1 ? spreadMs * i / (count - 1) : 0);
            std::this_thread::sleep_until(at);
            // The link's name is also the key by which the "adapter" of a done event is looked up
            // below.
            const std::string name = "usb-Bench_Instrument_" + std::to_string(i) + "-if00";
            fs::create_symlink(ptys[static_cast<std::size_t>(i)], ids / name);
            plugged[name] = TClock::now();
        }
        TClock::time_point last = first;
        // Only a "done" event raises the count. The 60 s limit is given anew for each line, not
        // for the whole run.
        for (int done = 0; done < count;) {
            const std::string line = cli.ReadLine("", milliseconds(60000));
            if (line.empty())
                throw std::runtime_error("only " + std::to_string(done) + " of " +
                                         std::to_string(count) + " jobs ended well");
            // The station's lines are JSON objects whose keys come in any order.
            const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
            // Parsing is told not to throw; a line that is not JSON gives a discarded value, which
            // is no object and is passed over.
            if (!event.is_object())
                continue;
            const std::string kind = event.value("event", "");
            const std::string adapter = event.value("adapter", "");
            if (kind == "failed")
                throw std::runtime_error("the job on " + adapter + " failed: error " +
                                         std::to_string(event.value("error_code", 0)) + " " +
                                         event.value("error_name", ""));
            if (kind != "done")
                continue;
            ++done;
            last = TClock::now();
            const auto at = plugged.find(adapter);
            if (at == plugged.end())
                throw std::runtime_error("a job ended on an adapter never plugged: " + adapter);
            // Timed from the adapter's own link: links at 0 and 0.9 s whose jobs end at 7.0 and
            // 7.5 s took 7.0 and 6.6 s, so the worst is 7.0 while AllSeconds becomes 7.5.
            r.WorstSeconds = std::max(r.WorstSeconds, Seconds(last - at->second));
        }
        r.AllSeconds = Seconds(last - first);
        // No signal is sent here, unlike in the idle run: the station has to end by itself after
        // its jobs.
        if (!cli.Wait(milliseconds(20000)) || cli.ExitStatus() != 0)
            throw std::runtime_error("the station ended with status " +
                                     std::to_string(cli.ExitStatus()));
        const std::vector<std::uint8_t> bytes = ReadFile(image);
        for (auto &sim : sims) {
            // The instruments are asked only after the station has ended, so nothing is still
            // being written. Comparing hashes catches a job that reported "done" but left other
            // bytes in memory.
            sim->CloseInput();
            const std::string stats = sim->ReadLine("STATS ", milliseconds(10000));
            sim->Wait(milliseconds(5000));
            if (std::strtoull(Field(stats, "program_hash").c_str(), nullptr, 10) !=
                HashBytes(bytes.data(), bytes.size()))
                throw std::runtime_error("an instrument's memory differs from the image");
        }
        // Reached only when every check has passed. After a throw, figures already stored in r
        // stay there, so callers must look at Ok first.
        r.Ok = true;
    } catch (const std::exception &e) {
        r.Error = e.what();
    }
    return r;
}

TIdleResult MeasureStationIdle(const TBenchPaths &paths, int waitMs) {
    TIdleResult r;
    try {
        TTempDir dir;
        const std::string image = (dir.Path / "image.bin").string();
        {
            // No adapter is linked in this run, so the image is never sent and can be small.
            TChild make(paths.Cli, {"sample-image", image, "--size", "4096"});
            if (!make.Wait(milliseconds(20000)) || make.ExitStatus() != 0)
                throw std::runtime_error("qx715 sample-image failed");
        }
        // The folder does not exist yet, as /dev/serial/by-id before the first adapter.
        TChild cli(paths.Cli, {"update", image, "--watch", (dir.Path / "by-id").string(), "--trace",
                               dir.Path.string(), "--json"});
        // Start-up is over after a second; from then on nothing changes.
        std::this_thread::sleep_for(milliseconds(1000));
        long long cpu0 = 0, switches0 = 0, cpu1 = 0, switches1 = 0;
        const TClock::time_point from = TClock::now();
        if (!ThreadTimes(cli.Pid(), cpu0, switches0))
            throw std::runtime_error("no /proc schedstat to read");
        std::this_thread::sleep_for(milliseconds(waitMs));
        if (!ThreadTimes(cli.Pid(), cpu1, switches1))
            throw std::runtime_error("no /proc schedstat to read");
        // The wall time runs from before the first sample to after the second, so it includes the
        // sampling itself and can slightly exceed waitMs.
        r.WallMs = Seconds(TClock::now() - from) * 1e3;
        r.CpuMs = double(cpu1 - cpu0) / 1e6;
        // Counts the time slices the threads were given during the wait; a thread that sleeps
        // throughout adds none.
        r.WakeUps = switches1 - switches0;
        cli.Signal(SIGINT);
        if (!cli.Wait(milliseconds(10000)) || cli.ExitStatus() != 0)
            throw std::runtime_error("the station did not end on Ctrl-C");
        r.Ok = true;
    } catch (const std::exception &e) {
        r.Error = e.what();
    }
    return r;
}

} // namespace qx715::bench
