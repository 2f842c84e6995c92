// Many line-paced instruments on pseudo-terminals served by one thread that wakes once when a
// request has come and once when an answer is due: its whole answer goes out in one write at
// the moment its last byte would have crossed the line. So dozens of them cost the machine
// little, where instruments that release each byte on time would eat it.
#pragma once

#include "sim/SimDevice.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qx715::bench {

using TFleetClock = std::chrono::steady_clock;

// One instrument's run since the last Take, times in nanoseconds.
struct TFleetStats {
    long long Blocks = 0;  // program blocks answered
    long long PhaseNs = 0; // the first block's arrival to its last answer's write
    long long LateMaxNs = 0;
    std::uint64_t ProgramHash = 0;
    std::size_t ProgramSize = 0;
};

class TFleet {
public:
    explicit TFleet(int count);
    ~TFleet();
    TFleet(const TFleet &) = delete;
    TFleet &operator=(const TFleet &) = delete;

    std::vector<std::string> Paths() const;
    // Serves until a line comes on commandFd (then returns true) or it ends (false).
    bool Serve(int commandFd);
    // Each instrument's run since the last Take; the instruments start again at power-on.
    std::vector<TFleetStats> Take();
    long long WakeUps() const { return FWakeUps; }

private:
    struct TDue {
        std::vector<std::uint8_t> Bytes;
        TFleetClock::time_point At;
        bool Block = false;
    };
    struct TInstrument {
        sim::TSimDevice Device;
        std::string Path;
        int Master = -1, Slave = -1;
        std::deque<TDue> Due;
        TFleetClock::time_point LineFree{}; // the line towards the tool is busy until then
        TFleetClock::time_point RequestStart{};
        std::size_t RequestBytes = 0;
        std::uint16_t LastCommand = 0;
        TFleetClock::time_point FirstBlock{}, LastBlockAnswer{};
        bool SawBlock = false;
        TFleetStats Stats;
    };
    void Read(TInstrument &instrument, TFleetClock::time_point now);
    void WriteDue(TInstrument &instrument, TFleetClock::time_point now);

    std::vector<std::unique_ptr<TInstrument>> FInstruments;
    long long FWakeUps = 0;
};

} // namespace qx715::bench
