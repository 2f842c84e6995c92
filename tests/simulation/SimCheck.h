// The properties the answer rule must keep, checked on simulated jobs. A break is a limit only
// when proven so (SimLimits.h).
//   P1 no faults: every kind of instrument succeeds, at most one response wait slower than a
//      bare stop-and-wait link; an echoing one with the very frames and timing of that link.
//   P2 one fault of the job's own exchanges: the outcome a bare link with the instrument's own
//      attempts would have (success when the hit exchange has an attempt left, its error code
//      when not); for an echoing instrument, the very frames such a link sends.
//   P3 an echoing instrument, any plan: success only when the instrument holds everything;
//      a failure carries the code of the exchange it stopped in.
//   P4 every kind, plans without answers sent more than once (twice, three times, late and
//      again) or left by an earlier job, whose late answers come within one wait after their
//      attempt's wait: no false success.
//   P5 up to two faults, every exchange answered validly in time at least once: an echoing or
//      control-echoing instrument succeeds.
#pragma once

#include "SimRun.h"

#include <functional>
#include <string>
#include <vector>

namespace qx715::simulation {

enum TProperty : std::uint8_t { P1, P2, P3, P4, P5, PROPERTY_COUNT };

struct TViolation {
    TProperty Property;
    std::string Plan;
    std::string Why;
    bool Limit = false; // no rule can keep it: another instrument gives the same bytes
    std::string Origin; // how a random plan was drawn
};

// Plans checked and broken, per property and kind of instrument.
struct TTally {
    long Checked[PROPERTY_COUNT][ECHO_KINDS] = {};
    long Broken[PROPERTY_COUNT][ECHO_KINDS] = {};
    long Limits[PROPERTY_COUNT][ECHO_KINDS] = {}; // of Broken
    long Runs = 0;
    std::vector<TViolation> Violations; // the first Keep of each property, limits apart
    std::size_t Keep = 5;
    void Add(const TTally &other);
    std::string Table() const;
};

// Checks one run of plan against every property it falls under. base: the same configuration
// without faults (its frames and timing); bare: the same without faults on a bare link.
// sim runs what proves a limit.
void CheckRun(TSimulator &sim, const TPlan &plan, const TOutcome &run, const TOutcome &base,
              const TOutcome &bare, TTally &tally);

// Which success property requires plan (its run, its fault-free run base) to succeed: P1, P2
// or P5; PROPERTY_COUNT when none does.
TProperty SuccessRequiredBy(const TPlan &plan, const TOutcome &run, const TOutcome &base);

// P2's trace: the kinds and order of lines of a bare link's trace of the same plan.
void CheckTrace(const TPlan &plan, const TOutcome &run, const TOutcome &bare, TTally &tally);

// The rerun of one plan: its log, outcome and checks as text.
std::string Explain(const TPlan &plan);

} // namespace qx715::simulation
