// The fleet: bare clients, one port, one update with every port, the station with every link.
#include "FleetBench.h"

#include "BenchImage.h"
#include "Child.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace qx715::bench {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Runs several kinds of client against one process of simulated instruments and compares their
// block phases, processor time and wake-ups with those of the bare clients. Each measurement is a
// pair of passes, a small image and then a large one, and the differences between them give the
// costs per block. A pass starts its clients, waits for them all, and only then asks the fleet for
// its figures, which also checks that the instruments hold the image. Passes must not overlap,
// because they share the instruments and the fleet's running counters. Failures travel as
// exceptions and end up as error text in the result.
constexpr milliseconds JOB_LIMIT{180000};

struct TTempDir {
    // The process id in the name keeps two benches running at once out of each other's folder.
    fs::path Path = fs::temp_directory_path() / ("qx715-bench-fl-" + std::to_string(getpid()));
    TTempDir() { fs::create_directories(Path); }
    ~TTempDir() {
        // The error code overload is used because a destructor must not throw; a folder that
        // cannot be removed is left behind.
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
};

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    return values[values.size() / 2];
}

// An image the clients send and what the instruments must then hold.
struct TFleetImage {
    std::string Path;
    std::size_t Blocks = 0;
    std::size_t Size = 0;
    std::uint64_t Hash = 0;
};

// Owns the fleet process, its terminals and the scratch folder for one whole measurement. Every
// exchange with the fleet goes through Stats, which keeps the request and its answer lines in
// step.
class TFleetRunner {
public:
    TFleetRunner(const TBenchPaths &paths, int count, std::int32_t baud)
        : FBaud(std::to_string(baud)),
          FFleet(paths.Dir + "/qx715-bench-fleet", {std::to_string(count)}) {
        for (int i = 0; i < count; ++i) {
            const std::string line = FFleet.ReadLine("PTY ", milliseconds(5000));
            if (line.empty())
                throw std::runtime_error("the fleet did not start");
            // Drops the four characters of "PTY " and keeps the path. The order of arrival is the
            // instrument number that Stats checks against.
            FPtys.push_back(line.substr(4));
        }
        long long ignored = 0;
        (void)Stats({}, 0, ignored); // the wake-ups so far
    }

    TFleetImage MakeImage(const TBenchPaths &paths, std::size_t blocks) {
        TFleetImage image{(FDir.Path / ("image-" + std::to_string(blocks) + ".bin")).string(),
                          blocks, 0, 0};
        TChild make(paths.Cli,
                    {"sample-image", image.Path, "--size", std::to_string(blocks * 256)});
        if (!make.Wait(milliseconds(20000)) || make.ExitStatus() != 0)
            throw std::runtime_error("qx715 sample-image failed");
        std::ifstream in(image.Path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        image.Size = bytes.size();
        // The hash is taken from the file as written, so Stats compares the instruments with the
        // very bytes the clients read.
        image.Hash = HashBytes(bytes.data(), bytes.size());
        return image;
    }

    const std::vector<std::string> &Ptys() const { return FPtys; }
    const std::string &Baud() const { return FBaud; }
    const fs::path &Dir() const { return FDir.Path; }

    // The block phase in ms of each of the first used instruments since the last call; throws
    // when one does not hold image. Also the fleet's wake-ups over the run.
    std::vector<double> Stats(const TFleetImage &image, std::size_t used, long long &wakeUps) {
        // Every line is read before any is judged: lines left unread would be taken for the
        // next run's.
        FFleet.Write("STATS\n");
        std::vector<std::string> lines;
        // Every instrument reports, even when fewer were used, so the loop runs over all terminals
        // and not over used.
        for (std::size_t i = 0; i < FPtys.size(); ++i) {
            lines.push_back(FFleet.ReadLine("STATS ", milliseconds(10000)));
            if (lines.back().empty())
                throw std::runtime_error("the fleet gave no figures");
        }
        const std::string end = FFleet.ReadLine("END ", milliseconds(10000));
        if (end.empty())
            throw std::runtime_error("the fleet gave no figures");
        const long long total = FieldInt(end, "wakeups");
        // The fleet's count is a running total. With 500 remembered and 620 reported, this run had
        // 120.
        wakeUps = total - FWakeUps;
        FWakeUps = total;
        std::vector<double> phases;
        for (std::size_t i = 0; i < used && i < lines.size(); ++i) {
            const std::string &line = lines[i];
            const long long blocks = FieldInt(line, "blocks");
            const long long size = FieldInt(line, "program_size");
            // The hash uses all 64 bits unsigned, and FieldInt would not hold values above the
            // signed range.
            const std::uint64_t hash =
                std::strtoull(Field(line, "program_hash").c_str(), nullptr, 10);
            // Phases are matched with bare's by index later on, so a line in the wrong place would
            // compare two different instruments.
            if (FieldInt(line, "i") != static_cast<long long>(i))
                throw std::runtime_error("the fleet's figures are out of order: " + line);
            // The count must be exact: a block too many, as after a repeat, fails the run just as
            // a missing one does.
            if (blocks != static_cast<long long>(image.Blocks))
                throw std::runtime_error("instrument " + std::to_string(i) + " answered " +
                                         std::to_string(blocks) + " of " +
                                         std::to_string(image.Blocks) + " blocks: " + line);
            if (size != static_cast<long long>(image.Size) || hash != image.Hash)
                throw std::runtime_error("instrument " + std::to_string(i) +
                                         " holds other bytes than the image: " + line);
            phases.push_back(double(FieldInt(line, "phase_ns")) / 1e6);
        }
        return phases;
    }

private:
    std::string FBaud;
    // Declared before FFleet so that it is destroyed after it: the fleet is killed first, then the
    // folder goes.
    TTempDir FDir;
    TChild FFleet;
    std::vector<std::string> FPtys;
    long long FWakeUps = 0;
};

// Waits for every child, so none is still talking to the fleet after; their processor time in
// ns. Throws when one failed.
long long WaitAll(std::vector<std::unique_ptr<TChild>> &children, const char *what) {
    // The limit counts afresh for each child, from the moment its turn comes. After a failure the
    // loop goes on to the remaining children, and the message names the first one that failed and
    // how many did.
    long long cpu = 0;
    std::size_t failed = 0;
    std::string first;
    for (std::size_t i = 0; i < children.size(); ++i) {
        TChild &child = *children[i];
        const bool ended = child.Wait(JOB_LIMIT);
        if (!ended || child.ExitStatus() != 0) {
            if (failed++ == 0)
                first = std::string(what) + " " + std::to_string(i) +
                        (ended ? " ended with status " + std::to_string(child.ExitStatus())
                               : " did not end in time");
            continue;
        }
        cpu += CpuNs(child.Usage());
    }
    if (failed > 0)
        throw std::runtime_error(first + " (" + std::to_string(failed) + " of " +
                                 std::to_string(children.size()) + " failed)");
    return cpu;
}

// What one run of a client over the fleet gave.
struct TPass {
    // One entry per instrument used, in ms, in instrument order.
    std::vector<double> Phases;
    long long CpuNs = 0, WakeUps = 0;
};

// The larger run's phases against bare's; processor time and wake-ups a block from the
// difference of the two runs, so that start-up, device test and rate change drop out.
void Judge(TFleetRun &run, const TPass &small, const TPass &large, std::size_t blocks,
           const std::vector<double> &bare) {
    // Here blocks is the difference between the two images, not the larger size. With 8
    // instruments and 750 extra blocks, all is 6000; 60,000,000 ns more processor time in the
    // large pass is then 60,000 us, or 10 us a block. An instrument whose bare phase is 0 gets the
    // ratio 0 in place of a division by zero.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < large.Phases.size() && i < bare.size(); ++i)
        ratios.push_back(bare[i] > 0 ? large.Phases[i] / bare[i] : 0);
    run.PhaseRatioMedian = Median(ratios);
    run.PhaseRatioWorst = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    run.PhaseMsMedian = Median(large.Phases);
    const double all = double(large.Phases.size() * blocks);
    run.CpuUsPerBlock = all > 0 ? double(large.CpuNs - small.CpuNs) / 1e3 / all : 0;
    run.SimWakeUpsPerBlock = all > 0 ? double(large.WakeUps - small.WakeUps) / all : 0;
    // Ok is set nowhere else, so a run that was never judged stays false.
    run.Ok = true;
}

// Keeps a failure within its own run: the text is stored and the caller goes on with the next
// client.
template <typename F> void Try(TFleetRun &run, F measure) {
    try {
        measure();
    } catch (const std::exception &e) {
        run.Error = e.what();
    }
}

} // namespace

TFleetResult MeasureFleet(const TBenchPaths &paths, int count, std::int32_t baud,
                          std::size_t blocks) {
    TFleetResult r;
    r.Count = count;
    r.Baud = baud;
    r.Blocks = blocks;
    try {
        TFleetRunner fleet(paths, count, baud);
        const TFleetImage small = fleet.MakeImage(paths, blocks / 4);
        const TFleetImage large = fleet.MakeImage(paths, blocks);
        const auto n = static_cast<std::size_t>(count);
        // Subtracted rather than taken as three quarters, so that it matches the rounded small
        // image: 10 blocks give 2 and 8.
        const std::size_t extra = blocks - blocks / 4;
        // Each client with the small image, then with the large one.
        auto passes = [&](std::size_t used, auto start) {
            std::pair<TPass, TPass> both;
            for (TPass *pass : {&both.first, &both.second}) {
                const TFleetImage &image = pass == &both.first ? small : large;
                std::vector<std::unique_ptr<TChild>> children = start(image);
                try {
                    // All clients must have ended before Stats is called, or blocks still under
                    // way would be missing from the figures.
                    pass->CpuNs = WaitAll(children, "a client");
                } catch (const std::exception &) {
                    // The instruments start afresh, so that the next run's figures are its own.
                    long long ignored = 0;
                    (void)fleet.Stats({}, 0, ignored);
                    throw;
                }
                pass->Phases = fleet.Stats(image, used, pass->WakeUps);
            }
            return both;
        };
        // One process per terminal, all started before any is waited for, so they load the machine
        // together.
        auto bareClients = [&](const TFleetImage &image) {
            std::vector<std::unique_ptr<TChild>> clients;
            for (const std::string &pty : fleet.Ptys())
                clients.push_back(std::make_unique<TChild>(
                    paths.Dir + "/qx715-bench-stopwait",
                    std::vector<std::string>{image.Path, pty, fleet.Baud()}));
            return clients;
        };
        auto one = [&](const std::vector<std::string> &args) {
            std::vector<std::unique_ptr<TChild>> children;
            children.push_back(std::make_unique<TChild>(paths.Cli, args));
            return children;
        };
        std::pair<TPass, TPass> bareFirst, bareLast, update, station;
        // One port's processor time a block is the yardstick: the median of three.
        std::vector<std::pair<TPass, TPass>> onePort(3);
        Try(r.Bare, [&] { bareFirst = passes(n, bareClients); });
        Try(r.OnePort, [&] {
            for (auto &pass : onePort)
                pass = passes(1, [&](const TFleetImage &image) {
                    // Only the first terminal is used, so passes is told 1 and the single phase is
                    // compared with the bare phase of that same instrument.
                    return one({"update", image.Path, "--port", fleet.Ptys()[0], "--baud",
                                fleet.Baud(), "--trace", (fleet.Dir() / "one.log").string(), "-q"});
                });
        });
        Try(r.Update, [&] {
            fs::create_directories(fleet.Dir() / "update");
            update = passes(n, [&](const TFleetImage &image) {
                std::vector<std::string> args{"update",  image.Path,
                                              "--baud",  fleet.Baud(),
                                              "--trace", (fleet.Dir() / "update").string() + "/",
                                              "-q"};
                // All ports go to one process, so its processor time covers n instruments; Judge
                // divides by their number through the count of phases.
                for (const std::string &pty : fleet.Ptys()) {
                    args.push_back("--port");
                    args.push_back(pty);
                }
                return one(args);
            });
        });
        Try(r.Station, [&] {
            fs::create_directories(fleet.Dir() / "station");
            int round = 0;
            station = passes(n, [&](const TFleetImage &image) {
                // Each pass gets its own pair of folders, 0 for the small image and 1 for the
                // large, so the second station does not find the first one's links.
                const fs::path ids = fleet.Dir() / ("by-id-" + std::to_string(round));
                const fs::path plugging = fleet.Dir() / ("plugging-" + std::to_string(round++));
                auto watching = one({"update", image.Path, "--watch", ids.string(), "--baud",
                                     fleet.Baud(), "--max", std::to_string(count), "--trace",
                                     (fleet.Dir() / "station").string() + "/", "-q"});
                std::this_thread::sleep_for(milliseconds(300)); // the station is watching
                // All plugged at once, as a fixture's hub powers up: the links are made beside
                // the folder and moved in one after the other.
                fs::create_directories(plugging);
                // The watched folder is made only now, so the station is started while it does not
                // exist yet.
                fs::create_directories(ids);
                for (std::size_t i = 0; i < n; ++i)
                    fs::create_symlink(fleet.Ptys()[i],
                                       plugging / ("usb-Bench_Fleet_" + std::to_string(i)));
                for (std::size_t i = 0; i < n; ++i) {
                    const std::string name = "usb-Bench_Fleet_" + std::to_string(i);
                    // Both folders lie in the same scratch folder, so the rename is a single step
                    // and moves the link itself, not the terminal it points to.
                    fs::rename(plugging / name, ids / name);
                }
                return watching;
            });
        });
        // Bare runs first and again last, and each instrument's bare phase is the mean of the
        // two, so that a machine getting busier or quieter over the rows is not taken for the
        // tool's doing.
        if (r.Bare.Error.empty())
            Try(r.Bare, [&] { bareLast = passes(n, bareClients); });
        // Without bare phases there is nothing to compare with, so the other runs go back
        // unjudged, with Ok still false.
        if (!r.Bare.Error.empty())
            return r;
        // Starts as a copy of the last bare run and is averaged in place with the first: phases of
        // 12 and 10 ms become 11. Both runs used all n instruments, so the indexes agree.
        std::pair<TPass, TPass> bare = bareLast;
        for (auto [mean, first] : {std::pair{&bare.first, &bareFirst.first},
                                   std::pair{&bare.second, &bareFirst.second}}) {
            for (std::size_t i = 0; i < mean->Phases.size(); ++i)
                mean->Phases[i] = (mean->Phases[i] + first->Phases[i]) / 2;
            mean->CpuNs = (mean->CpuNs + first->CpuNs) / 2;
            mean->WakeUps = (mean->WakeUps + first->WakeUps) / 2;
        }
        const std::vector<double> &barePhases = bare.second.Phases;
        // Bare is judged against its own phases, so its ratios come out as 1 wherever the phase is
        // above 0; its processor time and wake-ups are the real figures here.
        Judge(r.Bare, bare.first, bare.second, extra, barePhases);
        if (r.OnePort.Error.empty()) {
            std::vector<TFleetRun> runs(onePort.size());
            for (std::size_t i = 0; i < onePort.size(); ++i)
                Judge(runs[i], onePort[i].first, onePort[i].second, extra, barePhases);
            std::sort(runs.begin(), runs.end(), [](const TFleetRun &a, const TFleetRun &b) {
                return a.CpuUsPerBlock < b.CpuUsPerBlock;
            });
            // The run in the middle by processor time is taken whole, so its phase ratios belong
            // to that same run and are not medians of their own.
            r.OnePort = runs[runs.size() / 2];
        }
        for (auto [run, pass] : {std::pair{&r.Update, &update}, std::pair{&r.Station, &station}})
            if (run->Error.empty())
                Judge(*run, pass->first, pass->second, extra, barePhases);
    } catch (const std::exception &e) {
        // Try has already caught what the measurements throw; what arrives here is mostly the
        // fleet failing to start or an image not being made, and the caller finds it under Bare.
        r.Bare.Error = e.what();
    }
    return r;
}

} // namespace qx715::bench
