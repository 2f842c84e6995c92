// The qx715 process against the bare stop-and-wait client.
#include "ProcessBench.h"

#include "BenchImage.h"
#include "Child.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace qx715::bench {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Measures whole client processes against fresh bench instruments and reduces the rounds to
// medians. MeasureProcesses makes the images once, then has RunOnce start the instruments, run one
// client to its end and collect figures from both sides: rates and turnaround from the
// instrument's STATS line, processor time and peak memory from the client's usage. A run counts
// only if the instrument's memory matches the image. Failures travel as exceptions and end up in
// the Error text of the client concerned, or of all clients when the shared set-up fails.
constexpr std::int32_t PACED_BAUD = 115200;
constexpr double LINE_BYTES_PER_BLOCK = 269 + 12;

// Image sizes in blocks: the two of each kind give the processor time of a block without the
// start-up, which both runs pay alike.
constexpr std::size_t UDP_SMALL = 256, UDP_LARGE = 4096;
// About 1.6 s and 6.2 s on the line, which keeps a paced round short.
constexpr std::size_t PACED_SMALL = 64, PACED_LARGE = 256;
constexpr std::size_t MEMORY_IMAGE = 16384; // 4 MiB
constexpr int MEMORY_PORTS = 4;
constexpr const char *CHRT = "/usr/bin/chrt";
constexpr const char *TIME = "/usr/bin/time";

// The process id in the name keeps two benches running at once apart. Removal takes an error_code,
// so the destructor does not throw while another exception is unwinding.
struct TTempDir {
    fs::path Path = fs::temp_directory_path() / ("qx715-bench-pr-" + std::to_string(getpid()));
    TTempDir() { fs::create_directories(Path); }
    ~TTempDir() {
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One instrument of the bench, serving a pty and UDP until it is let go.
struct TInstrument {
    std::unique_ptr<TChild> Child;
    std::string Pty, UdpPort;

    TInstrument(const TBenchPaths &paths, bool paced) {
        std::vector<std::string> args{"--udp"};
        if (!paced)
            args.push_back("--unpaced");
        Child = std::make_unique<TChild>(paths.Dir + "/qx715-bench-sim", args);
        Pty = Child->ReadLine("PTY ", milliseconds(5000));
        UdpPort = Child->ReadLine("UDP ", milliseconds(5000));
        // Throwing here still destroys Child, since it is a member already constructed.
        if (Pty.empty() || UdpPort.empty())
            throw std::runtime_error("the bench instrument did not start");
        // Drops the four-character tag: "UDP 40001" becomes "40001".
        Pty = Pty.substr(4);
        UdpPort = UdpPort.substr(4);
    }

    // Its figures once the client is done; checks that it holds the image.
    std::string Finish(const std::vector<std::uint8_t> &image) {
        // The input is closed first; the STATS line is awaited only after that.
        Child->CloseInput();
        const std::string stats = Child->ReadLine("STATS ", milliseconds(10000));
        Child->Wait(milliseconds(5000));
        // The hash is an unsigned 64-bit number in decimal, hence strtoull. The size is compared
        // as well as the hash.
        if (std::strtoull(Field(stats, "program_hash").c_str(), nullptr, 10) !=
                HashBytes(image.data(), image.size()) ||
            static_cast<std::size_t>(FieldInt(stats, "program_size")) != image.size())
            throw std::runtime_error("the instrument's memory differs from the image");
        return stats;
    }
};

// CpuNs and PeakMiB are the client's own; the other figures are taken by the first instrument's
// clock. Share stays 0 for UDP, which has no line rate to compare with.
struct TRun {
    long long CpuNs = 0;
    double PeakMiB = 0;
    double BlocksPerSecond = 0, TurnP50Us = 0, Share = 0;
};

// cli empty: the bare client. ports > 1 only for qx715.
// peak: the run is for its peak memory. The system hands a program started by vfork the
// starter's peak as its own, so the bench's memory (images and all) would be counted too: then
// /usr/bin/time starts it, from its own small process, and reports it.
TRun RunOnce(const TBenchPaths &paths, const std::string &cli, const fs::path &dir,
             const std::string &image, bool udp, int ports = 1, bool peak = false) {
    std::vector<std::unique_ptr<TInstrument>> instruments;
    // Only pseudo-terminal runs are paced; over UDP the instrument answers unpaced.
    for (int i = 0; i < ports; ++i)
        instruments.push_back(std::make_unique<TInstrument>(paths, !udp));
    // UDP has no rate; the rate given is not used there.
    const std::string baud = std::to_string(PACED_BAUD);
    std::vector<std::string> args;
    std::string program = cli;
    if (cli.empty()) {
        program = paths.Dir + "/qx715-bench-stopwait";
        args = {image, udp ? "udp:" + instruments[0]->UdpPort : instruments[0]->Pty, baud};
    } else {
        args = {"update", image};
        // One target option per instrument, so a single process serves all the ports.
        for (const auto &instrument : instruments) {
            args.push_back(udp ? "--udp" : "--port");
            args.push_back(udp ? "127.0.0.1:" + instrument->UdpPort : instrument->Pty);
        }
        args.insert(args.end(), {"--baud", baud, "--trace", (dir / "traces/").string(), "--quiet"});
    }
    // Taken before program may be replaced by a wrapper, so a failure names the client itself.
    const std::string name = fs::path(program).filename().string();
    const fs::path peakFile = dir / "peak.txt";
    const bool timed = peak && access(TIME, X_OK) == 0;
    if (timed) {
        // The client's path has to go into args before program is overwritten: the wrapper's
        // options come first, then the client, then the client's own arguments.
        args.insert(args.begin(), {"-f", "%M", "-o", peakFile.string(), program});
        program = TIME;
    } else if (!peak && geteuid() == 0 && access(CHRT, X_OK) == 0) {
        // On a shared machine a client woken by its answer waits for a processor behind
        // whatever else runs; at real-time priority (as the instrument runs) it gets one at once.
        args.insert(args.begin(), {"-f", "40", program});
        program = CHRT;
    }
    TChild client(program, args);
    const double lineSeconds =
        double(fs::file_size(image)) / 256 * LINE_BYTES_PER_BLOCK * 10 / PACED_BAUD;
    // A paced run gets 30 s plus twice its line time: 256 blocks need about 6.2 s, so the limit is
    // about 42.5 s. UDP runs get the 30 s alone.
    if (!client.Wait(milliseconds(30000 + static_cast<long long>(udp ? 0 : 2e3 * lineSeconds))) ||
        client.ExitStatus() != 0)
        throw std::runtime_error(name + " failed (status " + std::to_string(client.ExitStatus()) +
                                 ")");
    const std::vector<std::uint8_t> bytes = ReadFile(image);
    TRun run;
    for (auto &instrument : instruments) {
        const std::string stats = instrument->Finish(bytes);
        // Finish has run for this instrument too, so each port's memory is checked, but only the
        // first one supplies figures.
        if (&instrument != &instruments.front())
            continue;
        const long long blocks = FieldInt(stats, udp ? "udp_blocks" : "blocks");
        const long long span = FieldInt(stats, udp ? "udp_span_ns" : "span_ns");
        run.BlocksPerSecond = span > 0 ? double(blocks) / (double(span) / 1e9) : 0;
        run.TurnP50Us = double(FieldInt(stats, udp ? "udp_turn_p50_ns" : "turn_p50_ns")) / 1e3;
        // For example, 256 blocks need 6.24 s at the line rate; a span of 6.4 s gives a share of
        // about 0.98.
        if (!udp && span > 0)
            run.Share =
                double(blocks) * LINE_BYTES_PER_BLOCK * 10 / PACED_BAUD / (double(span) / 1e9);
    }
    run.CpuNs = CpuNs(client.Usage());
    run.PeakMiB = PeakMiB(client.Usage());
    if (timed) {
        // With the wrapper, the usage above belongs to /usr/bin/time, so its report replaces the
        // peak. The %M figure is in KiB.
        std::ifstream in(peakFile);
        double kib = 0;
        if (!(in >> kib))
            throw std::runtime_error("/usr/bin/time gave no peak");
        run.PeakMiB = kib / 1024;
    }
    return run;
}

// An even count averages the middle two: 10, 1, 3, 2 gives 2.5. No samples give 0, the value for
// "not measured".
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TSamples {
    std::vector<double> UdpSmall, UdpLarge, UdpTurn, UdpCpu, PacedCpu, PacedShare;
};

// The current qx715 makes the images for all clients, the earlier build included, so they all send
// the same files.
void MakeImage(const TBenchPaths &paths, const std::string &path, std::size_t blocks) {
    TChild make(paths.Cli, {"sample-image", path, "--size", std::to_string(blocks * 256)});
    if (!make.Wait(milliseconds(20000)) || make.ExitStatus() != 0)
        throw std::runtime_error("qx715 sample-image failed");
}

} // namespace

TProcessResult MeasureProcesses(const TBenchPaths &paths, const std::string &before, int rounds) {
    TProcessResult result;
    result.Rounds = rounds;
    // Figures points into result, which outlives the list. An empty Cli is what tells RunOnce to
    // use the bare client.
    struct TClient {
        const char *Name;
        std::string Cli;
        TProcessFigures *Figures;
        TSamples Samples;
    };
    std::vector<TClient> clients{{"bare client", "", &result.Bare, {}},
                                 {"qx715", paths.Cli, &result.Tool, {}}};
    if (!before.empty())
        clients.push_back({"qx715 before", before, &result.Before, {}});
    // Ok starts true and is cleared by the first failure. Later rounds then skip that client, so
    // Error keeps the first message.
    for (TClient &c : clients)
        c.Figures->Ok = true;
    try {
        TTempDir dir;
        const fs::path udpSmall = dir.Path / "udp-small.bin", udpLarge = dir.Path / "udp-large.bin";
        const fs::path pacedSmall = dir.Path / "paced-small.bin";
        const fs::path pacedLarge = dir.Path / "paced-large.bin";
        const fs::path memory = dir.Path / "memory.bin";
        MakeImage(paths, udpSmall, UDP_SMALL);
        MakeImage(paths, udpLarge, UDP_LARGE);
        MakeImage(paths, pacedSmall, PACED_SMALL);
        MakeImage(paths, pacedLarge, PACED_LARGE);
        MakeImage(paths, memory, MEMORY_IMAGE);
        // Round by round, each client in turn, so the machine's moods fall on all alike.
        for (int round = 0; round < rounds; ++round) {
            for (TClient &c : clients) {
                if (!c.Figures->Ok)
                    continue;
                std::fprintf(stderr, "== process round %d: %s\n", round + 1, c.Name);
                try {
                    const TRun us = RunOnce(paths, c.Cli, dir.Path, udpSmall.string(), true);
                    const TRun ul = RunOnce(paths, c.Cli, dir.Path, udpLarge.string(), true);
                    const TRun ps = RunOnce(paths, c.Cli, dir.Path, pacedSmall.string(), false);
                    const TRun pl = RunOnce(paths, c.Cli, dir.Path, pacedLarge.string(), false);
                    // Samples are added only after all four runs succeeded, so a client's vectors
                    // stay equally long.
                    c.Samples.UdpSmall.push_back(us.BlocksPerSecond);
                    c.Samples.UdpLarge.push_back(ul.BlocksPerSecond);
                    c.Samples.UdpTurn.push_back(ul.TurnP50Us);
                    // The start-up cancels in the difference: 400 ms less 16 ms over 4096 - 256 =
                    // 3840 blocks is 100 us a block.
                    c.Samples.UdpCpu.push_back(double(ul.CpuNs - us.CpuNs) / 1e3 /
                                               double(UDP_LARGE - UDP_SMALL));
                    c.Samples.PacedCpu.push_back(double(pl.CpuNs - ps.CpuNs) / 1e3 /
                                                 double(PACED_LARGE - PACED_SMALL));
                    c.Samples.PacedShare.push_back(pl.Share);
                } catch (const std::exception &e) {
                    c.Figures->Ok = false;
                    c.Figures->Error = e.what();
                }
            }
        }
        // A client that failed still gets medians of the rounds it completed, with Ok left false.
        for (TClient &c : clients) {
            TProcessFigures &f = *c.Figures;
            f.UdpSmallBps = Median(c.Samples.UdpSmall);
            f.UdpLargeBps = Median(c.Samples.UdpLarge);
            f.UdpTurnP50Us = Median(c.Samples.UdpTurn);
            f.UdpCpuUs = Median(c.Samples.UdpCpu);
            f.PacedCpuUs = Median(c.Samples.PacedCpu);
            f.PacedShare = Median(c.Samples.PacedShare);
            if (c.Cli.empty() || !f.Ok)
                continue;
            std::fprintf(stderr, "== process memory: %s\n", c.Name);
            try {
                // Over UDP, because 16384 blocks at 115200 baud would take more than six minutes.
                f.PeakOneMiB =
                    RunOnce(paths, c.Cli, dir.Path, memory.string(), true, 1, true).PeakMiB;
                f.PeakFourMiB =
                    RunOnce(paths, c.Cli, dir.Path, memory.string(), true, MEMORY_PORTS, true)
                        .PeakMiB;
            } catch (const std::exception &e) {
                f.Ok = false;
                f.Error = e.what();
            }
        }
    } catch (const std::exception &e) {
        // Reached when the directory or an image could not be made, which leaves no client with a
        // valid comparison.
        for (TClient &c : clients) {
            c.Figures->Ok = false;
            c.Figures->Error = e.what();
        }
    }
    return result;
}

} // namespace qx715::bench
