// Reliability trials: a fault at every frame, unplugging, cancel at random moments, soak.
// Each trial checks its outcome against the link's rules and says why when it does not hold.
#pragma once

#include "LinkRig.h"
#include "ProcessFigures.h"

#include <functional>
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

// The waits of the fault trials: a quarter of the instrument's, so they run four times as
// fast; the durations themselves are checked against the real ones elsewhere.
TLinkTimings TrialTimings();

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

// Two faults of random kinds (lost request, late answer with or without holding back the
// ones behind it, answer sent twice, damaged answer) at random frames of a job over a random
// transport. Passes unless the job reports success for data the instrument does not hold,
// or a fault that the job's frames reached did not fire.
TTrial DoubleFault(unsigned seed, sim::TSimEcho echo);
// A block's first answer late by one to two waits, then a later block's request lost: the case
// the guard after a retry is for, on an instrument that does not echo.
TTrial LateThenLost(unsigned seed, sim::TSimEcho echo);
// Runs trial(seed) for seeds first .. first + count - 1 on several threads at once.
std::vector<TTrial> RunParallel(unsigned first, int count,
                                const std::function<TTrial(unsigned)> &trial);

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
