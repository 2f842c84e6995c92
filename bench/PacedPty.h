// The bench's line-paced instrument on a pseudo-terminal: each answer byte is released at the
// line rate, and the tool's turnaround is timed from the instrument's side of the line.
#pragma once

#include "BenchImage.h"
#include "sim/SimDevice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qx715::bench {

using TBenchClock = std::chrono::steady_clock;

struct TPacedOptions {
    bool Paced = true; // false: answers go out in one write as soon as a request is whole
};

// What one run saw; times in nanoseconds.
struct TPacedStats {
    std::int64_t Blocks = 0; // program blocks answered
    std::int64_t SpanNs = 0; // first block's first byte to last block's last answer byte
    std::int32_t Baud = 0;   // the rate the blocks crossed at
    std::vector<std::int64_t> TurnaroundNs; // last answer byte written -> next block's first byte
    std::vector<std::int64_t> LatenessNs;   // each paced write after its due time
    std::uint64_t ProgramHash = 0;          // of the program memory at the end
    std::size_t ProgramSize = 0;
};

// Owns the pty master (and a slave descriptor of its own, so the master sees no hang-up while
// the tool reopens the port). Single-threaded: Run() serves until stopFd becomes readable or
// hangs up.
class TPacedPty {
public:
    TPacedPty(sim::TSimDevice &device, const TPacedOptions &options);
    ~TPacedPty();
    TPacedPty(const TPacedPty &) = delete;
    TPacedPty &operator=(const TPacedPty &) = delete;

    const std::string &Path() const { return FPath; }
    void Run(int stopFd);
    TPacedStats Stats() const;

private:
    bool WaitReadable(int stopFd);
    void ReadRequestBytes();
    void Answer(const sim::TSimAnswer &answer, TBenchClock::time_point start);
    void WriteAt(const std::uint8_t *bytes, std::size_t length, TBenchClock::time_point due);

    sim::TSimDevice &FDevice;
    TPacedOptions FOptions;
    std::string FPath;
    int FMaster = -1;
    int FSlave = -1;
    bool FSpin = true;

    // The line towards the instrument is busy until FLineFree.
    TBenchClock::time_point FLineFree{};
    // Set by the device's request hook during a feed (also by the UDP side's thread, whose
    // requests the pty's bookkeeping then ignores).
    std::atomic<std::uint16_t> FLastCommand{0};
    std::atomic<bool> FRequestDone{false};
    // Turnaround bookkeeping.
    bool FGathering = false;
    TBenchClock::time_point FFirstByteAt{}, FAnswerEnd{}, FFirstBlockAt{};
    std::uint16_t FAnswerCommand = 0;
    bool FHaveAnswerEnd = false;
    TPacedStats FStats;
};

} // namespace qx715::bench
