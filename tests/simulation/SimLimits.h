// The plans where a property yields to a higher one, proven by running the look-alike each
// names, never by a description of it. A false success is a limit only when an instrument
// that a success property requires to succeed, with the faults that property allows, puts
// the very same bytes on the line: the same requests and answers in the same order, each
// answer in the same attempt's wait and after the same requests' time on the line. No rule can
// tell the two runs apart, so none can keep both properties. A false failure is never one:
// the listening that once excused some (a copy taken for a repeated block's answer, the
// repeat's own answer damaged into the next single-attempt exchange) costs a fault-free
// instrument one wait at most, which P1 allows, so the rule listens.
#pragma once

#include "SimCheck.h"

#include <string>

namespace qx715::simulation {

// The look-alikes tried for a plan that broke property, until one proves the break a limit.
struct TLimitShape {
    const char *Why; // what gives the same bytes
    TProperty Property;
    std::vector<TPlan> (*Alternatives)(const TPlan &plan, const TOutcome &run);
};

// Whether the break of property by plan (whose run is run, whose fault-free run is base) is a
// proven limit; proof says by what.
bool ProveLimit(TSimulator &sim, TProperty property, const TPlan &plan, const TOutcome &run,
                const TOutcome &base, std::string &proof);

} // namespace qx715::simulation
