// Reliability trials: a fault at every frame, unplugging, cancel at random moments, soak.
// Each trial checks its outcome against the link's rules and says why when it does not hold.
#pragma once

#include "LinkRig.h"

#include <string>
#include <vector>

namespace qx715::test {

enum class TFrameFault {
    NoAnswer,
    CorruptHeader,
    CorruptPayload,
    Truncated,
    Late,
    Noise,
    Unplug,
    Cancel
};

const char *FaultName(TFrameFault fault);
const std::vector<TFrameFault> &AllFrameFaults();

struct TTrial {
    bool Passed = true;
    TMs Took{};
    std::string Why;
};

// One step of a clean run: its command, its attempts and how it fails.
struct TStep {
    std::uint16_t Command;
    int Attempts;
    std::int32_t LostCode; // no answer in all attempts
    const char *LostText;
    std::int32_t CancelCode; // a cancel noticed in this step
    const char *CancelText;
};

// The frames of a clean 16-block update at 9600 baud or 3-block download at 115200 baud.
std::vector<TStep> CleanPlan(std::uint8_t job);
// Runs the job cleanly and checks that its frames are exactly the plan's.
TTrial CleanRunMatchesPlan(std::uint8_t job);

TTrial FaultAtFrame(std::uint8_t job, std::size_t frame, TFrameFault fault);
TTrial UnplugAtRandomBlock(unsigned seed);
TTrial CancelAtRandomMoment(bool udp, std::uint8_t job, unsigned seed);

struct TSoakFigures {
    int Jobs = 0;
    int Failed = 0;
    int FdGrowth = 0;
    int ThreadGrowth = 0;
    long ResidentGrowthKiB = 0;
    TMs Worst{};
};
TSoakFigures Soak(int jobs);

} // namespace qx715::test
