// Bench cases: start the instrument, then the client, then collect both sides' figures.
#include "BenchCases.h"

#include "BenchImage.h"
#include "Child.h"

#include <cstdlib>
#include <stdexcept>

namespace qx715::bench {

namespace {

using std::chrono::milliseconds;

// Runs one bench case and judges its transfer. RunCase turns the plan into arguments for two child
// processes, the instrument first because its output names the pty or UDP port the client must
// open. Each child reports through prefixed text lines, which are read with time limits and parsed
// into a TCaseResult. Any exception on the way becomes Ok = false with its text in Error, so
// callers look at Ok instead of catching. LineShare and BlocksPerSecond then derive rates from the
// stored counts and nanoseconds.
constexpr double BYTES_PER_BLOCK_ON_LINE = 269 + 12;

// The word is the client program's first argument, so the two programs must agree on these
// spellings.
const char *ClientMode(TClientKind kind) {
    switch (kind) {
    case TClientKind::Bare:
        return "bare";
    case TClientKind::EngineNoTrace:
        return "engine-notrace";
    case TClientKind::Engine:
        break;
    }
    return "engine";
}

} // namespace

double TCaseResult::LineShare(std::int32_t baud) const {
    // A case that moved no blocks, or never filled in its figures, gives 0 here instead of a
    // division by zero.
    if (Blocks <= 0 || SpanNs <= 0)
        return 0;
    // For 64 blocks at 115200 baud this is 64 * 281 * 10 / 115200 = 1.561 s; a measured span of
    // 1.6 s then gives a share of 0.976.
    const double ideal = double(Blocks) * BYTES_PER_BLOCK_ON_LINE * 10.0 / baud;
    return ideal / (double(SpanNs) / 1e9);
}

double TCaseResult::BlocksPerSecond(bool udp) const {
    if (udp)
        return TimedNs > 0 ? double(TimedBlocks) / (double(TimedNs) / 1e9) : 0;
    return SpanNs > 0 ? double(Blocks) / (double(SpanNs) / 1e9) : 0;
}

TCaseResult RunCase(const TBenchPaths &paths, const TCasePlan &settings) {
    TCaseResult r;
    try {
        std::vector<std::string> simArgs;
        if (!settings.Paced)
            simArgs.push_back("--unpaced");
        if (settings.Silent)
            simArgs.push_back("--silent");
        if (settings.Udp)
            simArgs.push_back("--udp");
        TChild sim(paths.Dir + "/qx715-bench-sim", simArgs);
        const std::string pty = sim.ReadLine("PTY ", milliseconds(5000));
        if (pty.empty())
            throw std::runtime_error("the bench instrument did not start");
        // Drops the four characters of "PTY "; the 9 and 4 below likewise match the lengths of
        // their prefixes.
        std::string target = pty.substr(4);
        const std::string priority = sim.ReadLine("PRIORITY ", milliseconds(5000));
        r.SimPriority = priority.empty() ? "unknown" : priority.substr(9);
        if (settings.Udp) {
            const std::string udp = sim.ReadLine("UDP ", milliseconds(5000));
            if (udp.empty())
                throw std::runtime_error("the bench instrument has no UDP side");
            target = "udp:" + udp.substr(4);
        }
        TChild client(paths.Dir + "/qx715-bench-client",
                      {ClientMode(settings.Client), target, std::to_string(settings.Baud),
                       std::to_string(settings.Blocks)});
        // Generous: twice the line time of every byte, plus the link's own pauses.
        const auto limit = milliseconds(
            10000 + static_cast<long long>(2e3 * double(settings.Blocks) * BYTES_PER_BLOCK_ON_LINE *
                                           10.0 / settings.Baud));
        // With 64 blocks at 115200 baud the limit is 10000 + 3122 ms.
        const std::string result = client.ReadLine("RESULT ", limit);
        client.Wait(milliseconds(10000));
        // The client has been waited for by now, so closing the instrument's input cannot cut into
        // a transfer still running.
        sim.CloseInput();
        const std::string stats = sim.ReadLine("STATS ", milliseconds(10000));
        sim.Wait(milliseconds(5000));
        if (result.empty())
            throw std::runtime_error("the client gave no result");
        r.Ok = FieldInt(result, "ok") == 1;
        r.Error = Field(result, "error");
        r.CpuNs = FieldInt(result, "cpu_ns");
        r.WallNs = FieldInt(result, "wall_ns");
        r.TimedBlocks = FieldInt(result, "timed_blocks");
        r.TimedNs = FieldInt(result, "timed_ns");
        r.PeakMiB = PeakMiB(client.Usage());
        r.WakeUps = client.Usage().ru_nvcsw + client.Usage().ru_nivcsw;
        r.Blocks = FieldInt(stats, "blocks");
        r.SpanNs = FieldInt(stats, "span_ns");
        r.TurnP50Ns = FieldInt(stats, "turn_p50_ns");
        r.TurnP99Ns = FieldInt(stats, "turn_p99_ns");
        r.TurnMaxNs = FieldInt(stats, "turn_max_ns");
        r.LateP99Ns = FieldInt(stats, "late_p99_ns");
        r.LateMaxNs = FieldInt(stats, "late_max_ns");
        if (r.Ok && !settings.Silent) {
            // Only a transfer that put the whole image in place counts.
            const std::vector<std::uint8_t> image = BenchImage(settings.Blocks);
            // The hash can use all 64 bits, so the reported one is parsed as unsigned; a signed
            // parse would not hold the upper half of its values.
            const unsigned long long hash = HashBytes(image.data(), image.size());
            if (std::strtoull(Field(stats, "program_hash").c_str(), nullptr, 10) != hash ||
                static_cast<std::size_t>(FieldInt(stats, "program_size")) != image.size()) {
                r.Ok = false;
                r.Error = "the instrument's memory differs from the image";
            }
        }
    } catch (const std::exception &e) {
        r.Ok = false;
        r.Error = e.what();
    }
    return r;
}

} // namespace qx715::bench
