// Which plans are checked: every plan up to a number of faults (two or more on one send
// included), a fixed slice of the plans with the most, every plan of more faults while the
// instrument's kind is still being learnt, and random plans drawn by count from a seed, so
// every machine checks the same ones. The work is split into tasks that threads share.
#pragma once

#include "SimCheck.h"

namespace qx715::simulation {

struct TSweepOrder {
    int Faults = 2;  // every plan of up to this many faults
    long Stride = 1; // of the plans of exactly Faults faults, every Stride-th
    // And every plan of this many faults that fall on the job's first WindowSends sends.
    int WindowFaults = 0;
    int WindowSends = 7;
    long Random = 0; // random plans per link and kind of instrument, from Seed
    unsigned Seed = 1;
    std::size_t Keep = 5; // broken plans kept for the report, per property, limits apart
};

// The random plan number index of a link and kind of instrument, from seed: the same on every
// machine.
TPlan RandomPlan(TLinkKind link, sim::TSimEcho echo, unsigned seed, long index,
                 const std::vector<TOutcome> &bases);

// One link and kind of instrument, every job, on this thread.
TTally Sweep(TLinkKind link, sim::TSimEcho echo, const TSweepOrder &order);

// Every link and kind of instrument, on threads threads; progress: on stderr, now and then.
TTally SweepAll(const TSweepOrder &order, int threads, bool progress = false);

// The cores this process may run on.
int UsableCores();

} // namespace qx715::simulation
