// The limit shapes and their proofs.
#include "SimLimits.h"

namespace qx715::simulation {

namespace {

// The order decides which alternative is tried first, and so which one a proof names.
constexpr sim::TSimEcho OTHER_KINDS[] = {
    sim::TSimEcho::Full,        sim::TSimEcho::ControlOnly, sim::TSimEcho::None,
    sim::TSimEcho::ZeroAddress, sim::TSimEcho::Previous,    sim::TSimEcho::TestCommand,
    sim::TSimEcho::TestOnly,
};
// Every fault that P2 requires an instrument of any kind to survive alone: all but an earlier
// job's answer.
std::vector<TFault> OneFaults() {
    std::vector<TFault> faults;
    // Walks the enum by value, so its members must stay numbered without gaps from 0 up to COUNT.
    for (int f = 0; f < static_cast<int>(TFault::COUNT); ++f)
        if (static_cast<TFault>(f) != TFault::EarlierJob)
            faults.push_back(static_cast<TFault>(f));
    return faults;
}

// Keeps the whole configuration except for the kind of echo, so an alternative differs from the
// plan only in its instrument and its faults.
TPlan At(const TPlan &plan, sim::TSimEcho echo, std::vector<TPlannedFault> faults) {
    TPlan alternative;
    alternative.Config = plan.Config;
    alternative.Config.Echo = echo;
    alternative.Faults = std::move(faults);
    return alternative;
}

// Leaves out the plan's own kind. The run is not needed, but the parameter stays so that all
// generators fit the table of shapes.
std::vector<TPlan> WithoutFaults(const TPlan &plan, const TOutcome &) {
    std::vector<TPlan> plans;
    for (const sim::TSimEcho echo : OTHER_KINDS)
        if (echo != plan.Config.Echo)
            plans.push_back(At(plan, echo, {}));
    return plans;
}

// One plan for each kind, frame and fault, the plan's own kind included. A run of 20 frames gives
// 7 x 20 = 140 plans for each fault in the list.
std::vector<TPlan> WithOneFault(const TPlan &plan, const TOutcome &run) {
    std::vector<TPlan> plans;
    static const std::vector<TFault> ONE_FAULTS = OneFaults();
    for (const sim::TSimEcho echo : OTHER_KINDS)
        for (int s = 0; s < static_cast<int>(run.Sends.size()); ++s)
            for (const TFault f : ONE_FAULTS)
                plans.push_back(At(plan, echo, {{s, f}}));
    return plans;
}

// Limited to the two kinds that P5 covers, the property that can require success with two faults.
// With b above a each pair comes once: 20 frames give 190 pairs, times 4 loss combinations and 2
// kinds, 1520 plans.
std::vector<TPlan> ControlWithTwoLost(const TPlan &plan, const TOutcome &run) {
    std::vector<TPlan> plans;
    const int sends = static_cast<int>(run.Sends.size());
    constexpr TFault LOST[] = {TFault::RequestLost, TFault::AnswerLost};
    for (const sim::TSimEcho echo : {sim::TSimEcho::ControlOnly, sim::TSimEcho::Full})
        for (int a = 0; a < sends; ++a)
            for (int b = a + 1; b < sends; ++b)
                for (const TFault f : LOST)
                    for (const TFault g : LOST)
                        plans.push_back(At(plan, echo, {{a, f}, {b, g}}));
    return plans;
}

// Tried from top to bottom until one proves the limit, so the shapes with few plans stand before
// the one with pairs of faults. Each shape is listed once per property.
const TLimitShape SHAPES[] = {
    {"an instrument of another kind without faults", P3, WithoutFaults},
    {"an instrument of another kind without faults", P4, WithoutFaults},
    {"an instrument of any kind with one fault", P3, WithOneFault},
    {"an instrument of any kind with one fault", P4, WithOneFault},
    {"an instrument that echoes control commands with two requests or answers lost", P3,
     ControlWithTwoLost},
    {"an instrument that echoes control commands with two requests or answers lost", P4,
     ControlWithTwoLost},
};

bool SameView(const std::vector<TToolEvent> &a, const std::vector<TToolEvent> &b) {
    return a == b;
}

} // namespace

// Looks for another instrument that shows the tool the same events in a job that must succeed. The
// tool cannot tell the two apart, so no rule could refuse one and accept the other. proof is
// written only when the result is true.
bool ProveLimit(TSimulator &sim, TProperty property, const TPlan &plan, const TOutcome &run,
                const TOutcome &base, std::string &proof) {
    (void)base;
    if (property != P3 && property != P4)
        return false;
    TRunMode viewed;
    viewed.View = true;
    // Run again with the view recorded, so that both sides of the comparison are made in the same
    // mode.
    const TOutcome seen = sim.Run(plan, viewed);
    for (const TLimitShape &shape : SHAPES) {
        if (shape.Property != property)
            continue;
        for (const TPlan &alternative : shape.Alternatives(plan, run)) {
            const TOutcome other = sim.Run(alternative, viewed);
            // Compared before anything else, so the extra fault-free run below is spent only on
            // alternatives that match.
            if (!SameView(seen.View, other.View))
                continue;
            TPlan clean = alternative;
            clean.Faults.clear();
            // The fault-free run must have the alternative's configuration, as P2 looks up the hit
            // frame in it. A match that no property requires to succeed proves nothing, and the
            // search goes on.
            const TProperty demands = SuccessRequiredBy(alternative, other, sim.Run(clean));
            if (demands == PROPERTY_COUNT)
                continue;
            // The enum starts at 0, so P2 has the value 1 and needs the added one to print as P2.
            proof = std::string(shape.Why) + " gives the same bytes: '" + alternative.Text() +
                    "', which P" + std::to_string(demands + 1) + " requires to succeed";
            return true;
        }
    }
    return false;
}

} // namespace qx715::simulation
