// One bench case: the instrument and one client in processes of their own, and what both saw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx715::bench {

enum class TClientKind { Bare, Engine, EngineNoTrace };

struct TCasePlan {
    TClientKind Client = TClientKind::Engine;
    std::int32_t Baud = 115200;
    std::size_t Blocks = 64;
    bool Paced = true;
    bool Udp = false;
    bool Silent = false;
};

struct TCaseResult {
    bool Ok = false;
    std::string Error;
    // The instrument's side (pty cases).
    long long Blocks = 0, SpanNs = 0, TurnP50Ns = 0, TurnP99Ns = 0, TurnMaxNs = 0;
    long long LateP99Ns = 0, LateMaxNs = 0;
    // The client's side.
    long long CpuNs = 0, WallNs = 0, TimedBlocks = 0, TimedNs = 0;
    double PeakMiB = 0;
    long long WakeUps = 0;   // the client's context switches, voluntary or not, over its life
    std::string SimPriority; // "real-time" or "normal"

    // Payload rate over the line limit of 281 bytes a 256-byte block, 10 bits a byte.
    double LineShare(std::int32_t baud) const;
    // Blocks per second as the instrument saw them (pty) or as the client did (UDP).
    double BlocksPerSecond(bool udp) const;
    double CpuShare() const { return WallNs > 0 ? double(CpuNs) / double(WallNs) : 0; }
};

// Where the bench's own programs are.
struct TBenchPaths {
    std::string Dir; // qx715-bench-sim, -client, -work
    std::string Cli, Gui;
};

TCaseResult RunCase(const TBenchPaths &paths, const TCasePlan &settings);

// Instructions per block of the engine's own work under callgrind; 0 when valgrind is missing.
// error says why it could not be counted.
double InstructionsPerBlock(const TBenchPaths &paths, bool trace, bool bytewise,
                            std::string &error);

} // namespace qx715::bench
