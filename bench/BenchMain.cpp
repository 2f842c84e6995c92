// qx715-bench: the engine against a line-paced instrument and against a bare stop-and-wait
// loop in the same run, the front-ends' memory and start-up, the engine's instructions per
// block, the whole qx715 process against a bare client; one table.
// Usage: qx715-bench [--quick] [--station | --process | --fleet] [--cli PATH] [--gui PATH]
// [--before PATH]
//        [--rounds N]   --before: an earlier qx715 measured beside --cli in the process rows
#include "BenchCases.h"
#include "BenchTable.h"
#include "FleetBench.h"
#include "FrontEnds.h"
#include "ProcessBench.h"
#include "StationBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace qx715::bench;

namespace {

// Measures the engine and the programs built on it, and prints one table of figures, targets and
// verdicts. main reads the options, then either runs a single group of rows or goes through all of
// them in turn. Each group runs its measurements first, then formats them into cells of a shared
// TTable, which is printed once at the end. Results carry an Ok flag and an Error text, so a
// failed run shows up as a cell and a missed target while the remaining groups still run. Progress
// goes to stderr, which keeps stdout for the table.
struct TTrio {
    TCaseResult Bare, Engine, NoTrace;
};

const char *Name(TClientKind kind) {
    return kind == TClientKind::Bare     ? "bare loop"
           : kind == TClientKind::Engine ? "engine"
                                         : "engine, no trace";
}

// withoutTrace: also the engine built without the trace, where its cost is weighed.
TTrio RunTrio(const TBenchPaths &paths, TCasePlan settings, const char *what, bool withoutTrace) {
    TTrio t;
    // Cell compares against exactly this text to leave the column blank, so the two must change
    // together. Ok stays false, which also keeps PacedRows from working out a trace cost when no
    // such run was made.
    t.NoTrace.Error = "not run";
    for (TClientKind kind : {TClientKind::Bare, TClientKind::Engine, TClientKind::EngineNoTrace}) {
        if (kind == TClientKind::EngineNoTrace && !withoutTrace)
            continue;
        // settings is this function's own copy, so only the client kind differs between the runs
        // and the caller's plan keeps its value.
        settings.Client = kind;
        std::fprintf(stderr, "== %s: %s\n", what, Name(kind));
        TCaseResult r = RunCase(paths, settings);
        if (!r.Ok)
            std::fprintf(stderr, "   failed: %s\n", r.Error.c_str());
        (kind == TClientKind::Bare     ? t.Bare
         : kind == TClientKind::Engine ? t.Engine
                                       : t.NoTrace) = r;
    }
    return t;
}

// Rounds to whole microseconds for display only. Verdicts compare the raw nanoseconds, so a median
// of 300'400 ns prints as 300 us and still misses a 300 us target.
std::string Us(long long ns) {
    return Fmt("%.0f", double(ns) / 1e3);
}

// A cell, or the failure where the run failed; blank where it was not run.
template <typename F> std::string Cell(const TCaseResult &r, F text) {
    if (r.Error == "not run")
        return "";
    // text is called only for a run that succeeded, so the formatters passed in need no failure
    // check of their own.
    return r.Ok ? text(r) : "failed: " + r.Error;
}

// blocks must be the number each client was told to send, since processor time is divided by it.
// target is a fraction, such as 0.985 for 98.5 %. The verdicts judge the engine with its trace on;
// the other columns are there to compare with.
void PacedRows(TTable &table, const TTrio &t, std::int32_t baud, std::size_t blocks,
               double target) {
    table.Section(Fmt("Paced pseudo-terminal, %d baud, %zu blocks", baud, blocks));
    auto share = [baud](const TCaseResult &r) { return Fmt("%.2f %%", 100 * r.LineShare(baud)); };
    table.Row("share of the line limit", Cell(t.Bare, share), Cell(t.Engine, share),
              Cell(t.NoTrace, share), Fmt(">= %.1f %%", 100 * target),
              Met(t.Engine.Ok && t.Engine.LineShare(baud) >= target));
    auto turn = [](const TCaseResult &r) {
        return Us(r.TurnP50Ns) + " / " + Us(r.TurnP99Ns) + " us";
    };
    // The figures are in nanoseconds: 300'000 is the 300 us of the target text and 2'000'000 its
    // 2000 us. Both the median and the p99 must hold.
    table.Row("turnaround median / p99", Cell(t.Bare, turn), Cell(t.Engine, turn),
              Cell(t.NoTrace, turn), "<= 300 / 2000 us",
              Met(t.Engine.Ok && t.Engine.TurnP50Ns <= 300'000 && t.Engine.TurnP99Ns <= 2'000'000));
    // Added only when both clients pass 2 ms, because a slow engine beside a quick bare loop would
    // not point to the machine.
    if (t.Engine.TurnP99Ns > 2'000'000 && t.Bare.TurnP99Ns > 2'000'000)
        table.Note(Fmt("At %d baud the bare loop's turnaround p99 is %.1f ms too: stalls of the "
                       "machine's scheduler, which no client escapes.",
                       baud, double(t.Bare.TurnP99Ns) / 1e6));
    // Divides by the bare loop's median without a check, so it may be called only where ratioOk
    // holds.
    auto against = [&t](const TCaseResult &r) {
        return Fmt("%.2f", double(r.TurnP50Ns) / double(t.Bare.TurnP50Ns));
    };
    const bool ratioOk = t.Bare.Ok && t.Engine.Ok && t.Bare.TurnP50Ns > 0;
    // With a bare median of 100 us, an engine median of 140 us gives 1.40 and meets the target,
    // while 160 us gives 1.60 and misses it.
    table.Row("turnaround median against the bare loop's", "1", ratioOk ? against(t.Engine) : "",
              ratioOk ? Cell(t.NoTrace, against) : "", "<= 1.5",
              Met(ratioOk && double(t.Engine.TurnP50Ns) <= 1.5 * double(t.Bare.TurnP50Ns)));
    // For 512 blocks, 51.2 ms of processor time is 100 us a block; over a job of 12.8 s it is 0.40
    // % of a core.
    auto cpu = [blocks](const TCaseResult &r) {
        return Fmt("%.0f us, %.2f %%", double(r.CpuNs) / 1e3 / double(blocks), 100 * r.CpuShare());
    };
    table.Row("processor time a block, share of a core", Cell(t.Bare, cpu), Cell(t.Engine, cpu),
              Cell(t.NoTrace, cpu), "<= 2 % of a core",
              Met(t.Engine.Ok && t.Engine.CpuShare() <= 0.02));
    if (t.NoTrace.Ok && t.Engine.Ok) {
        // Each block takes its fixed line time plus a turnaround, so the trace's share of the
        // throughput is its share of the median block time; the means, with the machine's
        // stalls in them, would bury it.
        const double lineNs = 281.0 * 10.0 / baud * 1e9;
        // At 115200 baud a block's line time is 24.39 ms, so a trace that lifts a 100 us median to
        // 120 us costs 20 / 24492 = 0.082 %. The result is negative when the traced run happened
        // to be quicker, and that meets the target.
        const double cost = double(t.Engine.TurnP50Ns - t.NoTrace.TurnP50Ns) /
                            (lineNs + double(t.NoTrace.TurnP50Ns));
        table.Row("throughput lost to the trace (median block time)", "",
                  Fmt("%.3f %%", 100 * cost), "", "<= 1 %", Met(cost <= 0.01));
    }
    auto late = [](const TCaseResult &r) {
        return Us(r.LateP99Ns) + " / " + Us(r.LateMaxNs) + " us";
    };
    // Shown without a target: it tells how far the instrument's own timing can be trusted when
    // reading the rows above.
    table.Row("instrument's own lateness p99 / max", Cell(t.Bare, late), Cell(t.Engine, late),
              Cell(t.NoTrace, late), "", "");
}

void StationRows(TTable &table, const TBenchPaths &paths) {
    std::fprintf(stderr, "== station\n");
    table.Section("Production station, qx715 update --watch, 64 KiB at 115200 baud");
    const TStationResult one = MeasureStation(paths, 1, 0);
    // The single-instrument run before it is the yardstick: the row for eight compares the slowest
    // of them with that time.
    const TStationResult eight = MeasureStation(paths, 8, 900);
    auto stationCell = [](const TStationResult &r) {
        return r.Ok ? Fmt("%.2f s (all %.2f s)", r.WorstSeconds, r.AllSeconds)
                    : "failed: " + r.Error;
    };
    table.Row("one instrument: plug to done", "", stationCell(one), "", "", "");
    const bool bothOk = one.Ok && eight.Ok && one.WorstSeconds > 0;
    // The 0 is only a filler for a missing ratio. It would pass a "<= 1.2" test, which is why the
    // verdict asks for bothOk as well. With 6.0 s for one and 6.9 s for the slowest of eight the
    // ratio is 1.15.
    const double ratio = bothOk ? eight.WorstSeconds / one.WorstSeconds : 0;
    table.Row("8 plugged within 0.9 s: slowest plug to done", "",
              eight.Ok ? stationCell(eight) + (bothOk ? Fmt(", %.2fx one", ratio) : "")
                       : stationCell(eight),
              "", "<= 1.2x one", Met(bothOk && ratio <= 1.2));
    // The verdict scales with the measured wait: over 10000 ms the process may use less than 10 ms
    // of processor time.
    const TIdleResult watchIdle = MeasureStationIdle(paths, 10000);
    table.Row("watching, nothing plugged: processor time", "",
              watchIdle.Ok ? Fmt("%.3f ms, %lld wake-ups in %.0f ms", watchIdle.CpuMs,
                                 watchIdle.WakeUps, watchIdle.WallMs)
                           : "failed: " + watchIdle.Error,
              "", "< 0.1 % of the wait",
              Met(watchIdle.Ok && watchIdle.CpuMs < 0.001 * watchIdle.WallMs));
}

// Many paced instruments driven at once, against a bare client a port over the same ones.
void FleetRows(TTable &table, const TBenchPaths &paths, int count, std::int32_t baud,
               std::size_t blocks) {
    std::fprintf(stderr, "== fleet: %d at %d baud\n", count, baud);
    const TFleetResult r = MeasureFleet(paths, count, baud, blocks);
    table.Section(Fmt("%d paced instruments at %d baud at once, %zu blocks each (a bare client "
                      "a port beside)",
                      count, baud, blocks));
    // There are two yardsticks: the bare clients for the block phase, and qx715 driving one port
    // for the processor time.
    const TFleetRun &bare = r.Bare, &one = r.OnePort;
    auto run = [](const TFleetRun &f, auto text) { return f.Ok ? text(f) : "failed: " + f.Error; };
    auto phase = [](const TFleetRun &f) {
        return Fmt("%.0f ms; %.4f / %.4f of bare", f.PhaseMsMedian, f.PhaseRatioMedian,
                   f.PhaseRatioWorst);
    };
    // Shows 0.00x when there is no one-port figure to divide by; the verdict below then fails
    // through one.Ok.
    auto cpu = [&one](const TFleetRun &f) {
        return Fmt("%.1f us (%.2fx one port's)", f.CpuUsPerBlock,
                   one.Ok && one.CpuUsPerBlock > 0 ? f.CpuUsPerBlock / one.CpuUsPerBlock : 0.0);
    };
    table.Row("bare clients: block phase median; instruments' wake-ups a block",
              run(bare,
                  [](const TFleetRun &f) {
                      return Fmt("%.0f ms; %.2f", f.PhaseMsMedian, f.SimWakeUpsPerBlock);
                  }),
              "", "", "", "");
    table.Row("qx715 update, one port: CPU a block (median of 3)", "",
              run(one, [](const TFleetRun &f) { return Fmt("%.1f us", f.CpuUsPerBlock); }), "", "",
              "");
    // The pair type is spelled out so that its second member is a reference into r; a deduced pair
    // would copy each result.
    for (const auto &[what, f] :
         {std::pair<const char *, const TFleetRun &>{"qx715 update", r.Update},
          {"station", r.Station}}) {
        // Judged by the worst ratio, so a good median cannot hide a port that fell behind. Both
        // this run and the bare one must have succeeded.
        table.Row(Fmt("%s, %d ports: block phase median; median / worst of bare", what, count),
                  run(bare, [](const TFleetRun &b) { return Fmt("%.0f ms", b.PhaseMsMedian); }),
                  run(f, phase), "", "worst <= 1.02",
                  Met(bare.Ok && f.Ok && f.PhaseRatioWorst <= 1.02));
        // The bare figure is only for reading here. If one port costs 50 us a block, this run may
        // cost up to 65 us.
        table.Row(Fmt("%s, %d ports: CPU a block", what, count),
                  run(bare, [](const TFleetRun &b) { return Fmt("%.1f us", b.CpuUsPerBlock); }),
                  run(f, cpu), "", "<= 1.3x one port's",
                  Met(one.Ok && f.Ok && f.CpuUsPerBlock <= 1.3 * one.CpuUsPerBlock));
    }
}

void ProcessRows(TTable &table, const TBenchPaths &paths, const std::string &before, int rounds) {
    const TProcessResult r = MeasureProcesses(paths, before, rounds);
    table.Section(Fmt("The qx715 process against a bare stop-and-wait client, medians of %d "
                      "interleaved rounds",
                      r.Rounds));
    const TProcessFigures &b = r.Bare, &t = r.Tool;
    const bool both = b.Ok && t.Ok;
    // The tool's cell, with the earlier build's figure beside it when one was measured.
    auto tool = [&r, &t](auto text) {
        // A failed tool run gives the whole cell, even if the earlier build was measured.
        // Otherwise the earlier build adds its figure or its failure, and adds nothing when it is
        // neither Ok nor has an error text.
        if (!t.Ok)
            return "failed: " + t.Error;
        std::string cell = text(t);
        if (r.Before.Ok)
            cell += " (before: " + text(r.Before) + ")";
        else if (!r.Before.Error.empty())
            cell += " (before: failed: " + r.Before.Error + ")";
        return cell;
    };
    auto bare = [&b](auto text) { return b.Ok ? text(b) : "failed: " + b.Error; };
    // Speeds for both image sizes, then each as a percentage of the bare client's: 15000 against
    // 20000 blocks/s reads 75 %. A bare speed of 0 gives 0 %.
    auto bps = [&b](const TProcessFigures &f) {
        return Fmt("%.0f; %.0f (%.0f %%; %.0f %%)", f.UdpSmallBps, f.UdpLargeBps,
                   b.UdpSmallBps > 0 ? 100 * f.UdpSmallBps / b.UdpSmallBps : 0,
                   b.UdpLargeBps > 0 ? 100 * f.UdpLargeBps / b.UdpLargeBps : 0);
    };
    table.Row(
        "UDP loopback, unpaced, blocks/s (64 KiB; 1 MiB)", bare([](const TProcessFigures &f) {
            return Fmt("%.0f; %.0f", f.UdpSmallBps, f.UdpLargeBps);
        }),
        tool(bps), "", ">= 70 % of bare",
        Met(both && t.UdpSmallBps >= 0.7 * b.UdpSmallBps && t.UdpLargeBps >= 0.7 * b.UdpLargeBps));
    // Returns 0 for a zero yardstick to keep infinities out of the cells. The bare column runs
    // through the same formatters, so it reads 1.0x against itself.
    auto ratio = [](double of, double to) { return to > 0 ? of / to : 0; };
    auto turn = [&](const TProcessFigures &f) {
        return Fmt("%.0f us (%.1fx)", f.UdpTurnP50Us, ratio(f.UdpTurnP50Us, b.UdpTurnP50Us));
    };
    table.Row("UDP turnaround median (1 MiB)", bare(turn), tool(turn), "", "<= 1.3x bare",
              Met(both && t.UdpTurnP50Us <= 1.3 * b.UdpTurnP50Us));
    auto udpCpu = [&](const TProcessFigures &f) {
        return Fmt("%.1f us (%.1fx)", f.UdpCpuUs, ratio(f.UdpCpuUs, b.UdpCpuUs));
    };
    table.Row("UDP processor time a block", bare(udpCpu), tool(udpCpu), "", "<= 2x bare",
              Met(both && t.UdpCpuUs <= 2 * b.UdpCpuUs));
    auto pacedCpu = [&](const TProcessFigures &f) {
        return Fmt("%.1f us (%.2fx)", f.PacedCpuUs, ratio(f.PacedCpuUs, b.PacedCpuUs));
    };
    table.Row("paced, 115200 baud: processor time a block", bare(pacedCpu), tool(pacedCpu), "",
              "<= 1.3x bare", Met(both && t.PacedCpuUs <= 1.3 * b.PacedCpuUs));
    auto share = [](const TProcessFigures &f) { return Fmt("%.2f %%", 100 * f.PacedShare); };
    // The margin is in points, not relative: with the bare client at 99.0 % the tool must reach
    // 98.7 %.
    table.Row("paced, 115200 baud: share of the line limit", bare(share), tool(share), "",
              "within 0.3 points of bare", Met(both && t.PacedShare >= b.PacedShare - 0.003));
    auto peak = [](const TProcessFigures &f) {
        return Fmt("%.1f / %.1f MiB", f.PeakOneMiB, f.PeakFourMiB);
    };
    // Compares the tool with itself, so only t.Ok matters and a failed bare run does not spoil the
    // verdict. With 10 MiB for one port, four may peak at 12.5 MiB.
    table.Row("peak memory, 4 MiB image over UDP, 1 port / 4 ports", "", tool(peak), "",
              "4 ports <= 1.25x one", Met(t.Ok && t.PeakFourMiB <= 1.25 * t.PeakOneMiB));
    table.Note("Processor time a block: the 1 MiB run's less the 64 KiB run's (UDP), the 256 "
               "blocks' less the 64 blocks' (paced), over the blocks between, so the process's "
               "start-up is not counted. Blocks/s and turnarounds are the instrument's.");
}

} // namespace

// Returns 2 for bad arguments and 0 otherwise, even with targets missed, so a script has to read
// the printed count.
int main(int argc, char **argv) {
    TBenchPaths paths{QX715_BENCH_DIR, std::string(QX715_TOP_DIR) + "/qx715",
                      std::string(QX715_TOP_DIR) + "/qx715-gui"};
    bool quick = false, stationOnly = false, processOnly = false, fleetOnly = false;
    std::string before;
    // Zero means not given. A value from --rounds is raised to at least 1, so even a text that
    // atoi reads as 0 cannot be mistaken for the default.
    int rounds = 0;
    // An option that needs a value matches only if another argument follows; as the last word it
    // falls through to the usage text.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--station") == 0)
            stationOnly = true;
        else if (std::strcmp(argv[i], "--process") == 0)
            processOnly = true;
        else if (std::strcmp(argv[i], "--fleet") == 0)
            fleetOnly = true;
        else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc)
            before = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cli") == 0 && i + 1 < argc)
            paths.Cli = argv[++i];
        else if (std::strcmp(argv[i], "--gui") == 0 && i + 1 < argc)
            paths.Gui = argv[++i];
        else {
            std::fprintf(
                stderr,
                "usage: qx715-bench [--quick] [--station | --process | --fleet] [--cli PATH] "
                "[--gui PATH] [--before PATH] [--rounds N]\n");
            return 2;
        }
    }
    // Quick runs divide the block counts by 4 but keep the targets, so fixed costs weigh more in
    // their figures.
    const std::size_t scale = quick ? 4 : 1;
    if (rounds == 0)
        rounds = quick ? 1 : 3;
    TTable table;
    // 32 KiB at 115200 baud, 128 KiB at 921600: about 3 and 1.6 s of blocks.
    auto fleetRows = [&] {
        FleetRows(table, paths, 64, 115200, 128 / scale);
        FleetRows(table, paths, 32, 921600, 512 / scale);
    };
    if (stationOnly || processOnly || fleetOnly) {
        // If several of these flags are given, only one group runs: station first, then fleet,
        // then process.
        if (stationOnly)
            StationRows(table, paths);
        else if (fleetOnly)
            fleetRows();
        else
            ProcessRows(table, paths, before, rounds);
        table.Print();
        std::printf("%d target(s) missed.\n", table.Missed());
        return 0;
    }

    struct TPlan {
        std::int32_t Baud;
        std::size_t Blocks;
        double Target;
    };
    // At 115200 baud the trace weighs most against the line, so it is weighed there.
    for (const TPlan &plan :
         {TPlan{9600, 100, 0.995}, TPlan{57600, 256, 0.985}, TPlan{115200, 512, 0.985}}) {
        TCasePlan settings;
        settings.Baud = plan.Baud;
        // Stored in the plan so that PacedRows below divides by the count really sent. At 9600
        // baud each block takes 0.29 s on the line, so 100 blocks cost every client about 29 s.
        settings.Blocks = plan.Blocks / scale;
        const std::string what = Fmt("paced %d baud", plan.Baud);
        PacedRows(table, RunTrio(paths, settings, what.c_str(), plan.Baud == 115200), plan.Baud,
                  settings.Blocks, plan.Target);
    }

    const std::size_t unpacedBlocks = 2048 / scale;
    // Baud keeps its default of 115200. It does not pace this instrument, but RunCase still works
    // out its time limit from it.
    TCasePlan unpaced;
    unpaced.Paced = false;
    unpaced.Blocks = unpacedBlocks;
    const TTrio pty = RunTrio(paths, unpaced, "unpaced pty", true);
    // The same plan is used again, so apart from the transport both trios run under equal
    // settings.
    unpaced.Udp = true;
    const TTrio udp = RunTrio(paths, unpaced, "loopback UDP", true);
    table.Section(Fmt("Unpaced, %zu blocks", unpacedBlocks));
    // Returns a formatter bound to one transport: false takes the rate from the instrument's span,
    // true from the client's own timing.
    auto bps = [](bool isUdp) {
        return [isUdp](const TCaseResult &r) {
            return Fmt("%.0f blocks/s", r.BlocksPerSecond(isUdp));
        };
    };
    const double ptyShare =
        pty.Bare.BlocksPerSecond(false) > 0
            ? pty.Engine.BlocksPerSecond(false) / pty.Bare.BlocksPerSecond(false)
            : 0;
    table.Row("pseudo-terminal", Cell(pty.Bare, bps(false)),
              Cell(pty.Engine, bps(false)) + Fmt(" (%.0f %%)", 100 * ptyShare),
              Cell(pty.NoTrace, bps(false)), ">= 40 % of the bare loop's",
              Met(pty.Bare.Ok && pty.Engine.Ok && ptyShare >= 0.40));
    auto turn = [](const TCaseResult &r) {
        return Us(r.TurnP50Ns) + " / " + Us(r.TurnP99Ns) + " us";
    };
    table.Row("pseudo-terminal turnaround median / p99", Cell(pty.Bare, turn),
              Cell(pty.Engine, turn), Cell(pty.NoTrace, turn), "", "");
    // An absolute target, unlike the row for the pseudo-terminal: 5000 blocks/s leaves 0.2 ms for
    // a block and its answer.
    table.Row("loopback UDP", Cell(udp.Bare, bps(true)), Cell(udp.Engine, bps(true)),
              Cell(udp.NoTrace, bps(true)), ">= 5000 blocks/s",
              Met(udp.Engine.Ok && udp.Engine.BlocksPerSecond(true) >= 5000));

    ProcessRows(table, paths, before, rounds);

    std::fprintf(stderr, "== silent instrument\n");
    TCasePlan silent;
    silent.Silent = true;
    silent.Blocks = 4;
    TCaseResult quietBare, quietEngine;
    silent.Client = TClientKind::Bare;
    quietBare = RunCase(paths, silent);
    silent.Client = TClientKind::Engine;
    quietEngine = RunCase(paths, silent);
    table.Section("Waiting on a silent instrument (the device test's 600 ms)");
    auto idle = [](const TCaseResult &r) {
        return Fmt("%.2f ms, %lld wake-ups in %.0f ms", double(r.CpuNs) / 1e6, r.WakeUps,
                   double(r.WallNs) / 1e6);
    };
    // The job fails as it should; what counts is that it did not spin.
    auto idleCell = [&](const TCaseResult &r) {
        // Looks at WallNs instead of Ok, because a failed job still reports its times. WallNs
        // stays 0 when RunCase gave up before it read a result line.
        return r.WallNs > 0 ? idle(r) : "failed: " + r.Error;
    };
    // For a wait of 600 ms this allows less than 6 ms of processor time.
    table.Row("processor time while waiting", idleCell(quietBare), idleCell(quietEngine), "",
              "< 1 % of the wait",
              Met(quietEngine.WallNs > 0 &&
                  double(quietEngine.CpuNs) < 0.01 * double(quietEngine.WallNs)));

    std::fprintf(stderr, "== front-ends\n");
    table.Section("Memory and start-up");
    // Takes the memory figures from the unpaced pseudo-terminal runs above, so no client is
    // started again for them.
    const TTrio &big = pty;
    auto rss = [](const TCaseResult &r) { return Fmt("%.1f MiB", r.PeakMiB); };
    table.Row(Fmt("peak resident memory, bench client, %zu blocks", unpacedBlocks),
              Cell(big.Bare, rss), Cell(big.Engine, rss), Cell(big.NoTrace, rss), "", "");
    const std::size_t cliImage = 512 * 1024;
    const TFrontEndResult cli = MeasureCli(paths, cliImage);
    // The allowance grows with the image: 12 MiB plus the 0.5 MiB image gives 12.5 MiB.
    const double cliLimit = 12 + double(cliImage) / (1024 * 1024);
    table.Row("qx715 update, 512 KiB image: peak resident memory", "",
              cli.Ok ? Fmt("%.1f MiB", cli.PeakMiB) : "n/a: " + cli.Error, "",
              Fmt("<= %.1f MiB", cliLimit), cli.Ok ? Met(cli.PeakMiB <= cliLimit) : "NO");
    const TFrontEndResult gui = MeasureGui(paths);
    table.Row("qx715-gui: start to main window shown (median of 5)", "",
              gui.Ok ? Fmt("%.0f ms", gui.StartMs) : "n/a: " + gui.Error, "", "<= 300 ms",
              gui.Ok ? Met(gui.StartMs <= 300) : "NO");
    table.Row("qx715-gui: peak resident memory at start", "",
              gui.Ok ? Fmt("%.1f MiB", gui.PeakMiB) : "n/a", "", "<= 80 MiB",
              gui.Ok ? Met(gui.PeakMiB <= 80) : "NO");

    StationRows(table, paths);
    fleetRows();

    std::fprintf(stderr, "== callgrind\n");
    table.Section("Engine's own work a block, no I/O (callgrind instructions)");
    for (bool bytewise : {false, true}) {
        std::string error;
        const double on = InstructionsPerBlock(paths, true, bytewise, error);
        // Skipped once the first count has failed, which keeps that first error text. A failure of
        // either count replaces both figures, since one without the other shows nothing about the
        // trace.
        const double off = error.empty() ? InstructionsPerBlock(paths, false, bytewise, error) : 0;
        table.Row(bytewise ? "answer handed over a byte at a time" : "answer in one chunk", "",
                  error.empty() ? Fmt("%.0f", on) : "n/a: " + error,
                  error.empty() ? Fmt("%.0f", off) : "", "", "");
    }

    // The priority comes from the bare pseudo-terminal case and stands for the whole run; it reads
    // "unknown" if that instrument did not report one.
    std::printf("qx715 bench: %u processors; the instrument (at %s priority) and each client run "
                "in processes of their own.\n\n",
                std::thread::hardware_concurrency(), pty.Bare.SimPriority.c_str());
    table.Print();
    std::printf("%d target(s) missed.\n", table.Missed());
    return 0;
}
