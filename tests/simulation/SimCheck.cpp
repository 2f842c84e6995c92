// The properties and the sweep.
#include "SimCheck.h"

#include "SimLimits.h"

#include <cstdio>

namespace qx715::simulation {

namespace {

// Indexed by TProperty, so the order must follow that enum.
const char *const PROPERTY_NAMES[] = {"P1", "P2", "P3", "P4", "P5"};

// The exchanges of a run as its frames show them: a request sent again at once or after a
// time-out is the same exchange.
struct TExchangeSpan {
    std::uint16_t Command;
    std::uint32_t Address;
    // First is an index into the run's sends; the span covers First up to but not including First
    // + Count.
    int First, Count; // sends
};

// Joins neighbouring sends with equal command and address, at most three to a span because no
// command has more attempts. Four equal sends in a row from index 0 give the spans {0, 3} and {3,
// 1}.
std::vector<TExchangeSpan> Exchanges(const std::vector<TSendRecord> &sends) {
    std::vector<TExchangeSpan> spans;
    for (int i = 0; i < static_cast<int>(sends.size()); ++i) {
        const TSendRecord &s = sends[i];
        if (!spans.empty() && spans.back().Command == s.Command &&
            spans.back().Address == s.Address && spans.back().Count < 3)
            ++spans.back().Count;
        else
            spans.push_back({s.Command, s.Address, i, 1});
    }
    return spans;
}

// How often a bare link sends a request before giving up. BareOutcome uses it to tell a fault that
// costs a repeat from one that ends the job.
int AttemptsOf(std::uint16_t command, std::uint32_t address) {
    if (command == CMD_TEST_DEVICE || command == CMD_SET_BAUD)
        return 1;
    if (command == CMD_ISP_CONTROL)
        return address == ISP_END_PROGRAM ? 1 : 3;
    return 3;
}

// The error code of an exchange that ran out of attempts. The device test's other failure, a wrong
// tag, has its own code, which the callers handle themselves.
std::int32_t CodeOf(std::uint16_t command, std::uint32_t address) {
    if (command == CMD_ISP_CONTROL && address != ISP_END_PROGRAM)
        return ERR_START_ISP;
    return ERR_COMMUNICATION;
}

// Returns null when no span covers the send, as for a fault planned past the last frame. The
// result points into spans, which must outlive it.
const TExchangeSpan *SpanOf(const std::vector<TExchangeSpan> &spans, int send) {
    for (const TExchangeSpan &s : spans)
        if (send >= s.First && send < s.First + s.Count)
            return &s;
    return nullptr;
}

// Whether one fault leaves its attempt without a valid answer in time, as a bare link sees it;
// testTag: the device test then fails its tag check instead.
bool Destroys(TFault fault, bool udp, bool payload, bool &testTag) {
    // Cleared first, so the caller reads true only when this very fault damaged the tag.
    testTag = false;
    switch (fault) {
    case TFault::RequestLost:
    case TFault::AnswerLost:
    case TFault::CutShort:
        return true;
    case TFault::BadHeader:
        return !udp; // a datagram's checks are not made
    case TFault::BadPayload:
        if (udp) {
            // Over UDP the damaged answer is still taken as valid. The attempt is therefore not
            // lost, but the device test then fails on its content.
            testTag = payload; // the tag itself is damaged
            return false;
        }
        return true;
    default:
        // All other faults are judged by lateness alone: an answer exactly one wait late already
        // misses its attempt, one at half a wait does not.
        return LateWaits(fault) >= 1.0;
    }
}

// Writes each send as command/address in hex: command 0x20 at address 0x100 becomes " 20/100". The
// leading space lets callers append the list directly to a word.
std::string Frames(const std::vector<TSendRecord> &sends) {
    std::string text;
    char one[24];
    for (const TSendRecord &s : sends) {
        std::snprintf(one, sizeof one, " %02X/%X", s.Command, s.Address);
        text += one;
    }
    return text;
}

// Compares number, order, command and address of the sends; their times are left out, so P1
// compares the duration separately.
bool SameFrames(const std::vector<TSendRecord> &a, const std::vector<TSendRecord> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Command != b[i].Command || a[i].Address != b[i].Address)
            return false;
    return true;
}

// Records one check of property p; an empty why means that it held. With sim given, run and base
// must be given too, as a break is then tried as a limit. P1 and P2 pass no sim, so their breaks
// are not tried.
void Count(TTally &tally, TProperty p, int kind, const TPlan &plan, std::string why,
           TSimulator *sim = nullptr, const TOutcome *run = nullptr,
           const TOutcome *base = nullptr) {
    ++tally.Checked[p][kind];
    if (why.empty())
        return;
    std::string proof;
    // Searching for a proof runs many more simulations, so it is done only for a break.
    const bool limit = sim && ProveLimit(*sim, p, plan, *run, *base, proof);
    if (limit)
        why += "; a limit: " + proof;
    ++tally.Broken[p][kind];
    // Adds 0 or 1. A limit also counts as broken, so Limits stays a part of Broken.
    tally.Limits[p][kind] += limit;
    std::size_t kept = 0;
    // Limits and other breaks are counted apart, so many limits cannot crowd out the rest. With
    // Keep at 5, a property holds up to five of each, over all kinds together.
    for (const TViolation &v : tally.Violations)
        kept += v.Property == p && v.Limit == limit;
    if (kept < tally.Keep)
        tally.Violations.push_back({p, plan.Text(), why, limit, plan.Origin});
}

std::string Describe(const TOutcome &o) {
    char text[200];
    // snprintf cuts an overlong text at the buffer's end, so a long error text shortens the
    // description.
    std::snprintf(text, sizeof text, "%s (code %d %s), instrument %s, %.3f s, %zu frames",
                  o.Ok ? "success" : "failure", o.Code, o.Text.c_str(),
                  o.Holds ? "holds it all" : "does NOT hold it all", o.Seconds, o.Sends.size());
    return text;
}

} // namespace

void TTally::Add(const TTally &other) {
    for (int p = 0; p < PROPERTY_COUNT; ++p)
        for (int k = 0; k < ECHO_KINDS; ++k) {
            Checked[p][k] += other.Checked[p][k];
            Broken[p][k] += other.Broken[p][k];
            Limits[p][k] += other.Limits[p][k];
        }
    Runs += other.Runs;
    // Keep is not applied here: merging three tallies with five violations each of one property
    // leaves fifteen.
    Violations.insert(Violations.end(), other.Violations.begin(), other.Violations.end());
}

std::string TTally::Table() const {
    std::string text = "property  kind          checked    broken  of them limits\n";
    char line[96];
    for (int p = 0; p < PROPERTY_COUNT; ++p)
        for (int k = 0; k < ECHO_KINDS; ++k) {
            // Pairs that were not checked get no row, so a missing row means untested, not passed.
            if (Checked[p][k] == 0)
                continue;
            std::snprintf(line, sizeof line, "%-9s %-13s %8ld %9ld %16ld\n", PROPERTY_NAMES[p],
                          EchoName(static_cast<sim::TSimEcho>(k)), Checked[p][k], Broken[p][k],
                          Limits[p][k]);
            text += line;
        }
    return text;
}

// Returns whether a bare link would succeed despite the plan's first fault; code is set only when
// it would not. The plan must have a fault. Send is looked up in the fault-free frames, which show
// the exchange the fault hits.
bool BareOutcome(const TPlan &plan, const TOutcome &base, bool &destroyed, std::int32_t &code) {
    destroyed = false;
    code = 0;
    const TPlannedFault &f = plan.Faults.front();
    const auto spans = Exchanges(base.Sends);
    const TExchangeSpan *span = SpanOf(spans, f.Send);
    bool testTag = false;
    // A fault that hits no exchange leaves destroyed false, so success is expected. The null test
    // must come first, as the arguments read the span.
    destroyed = span && Destroys(f.Fault, IsUdp(plan.Config.Link), span->Command == CMD_TEST_DEVICE,
                                 testTag);
    if (span && testTag) {
        code = ERR_TEST_DEVICE;
        return false;
    }
    // A lost attempt ends the job only where there is no second one: a lost CMD_SET_BAUD request
    // fails with ERR_COMMUNICATION, while a request with three attempts is sent again.
    if (destroyed && AttemptsOf(span->Command, span->Address) == 1) {
        code = CodeOf(span->Command, span->Address);
        return false;
    }
    return true;
}

// Decides from the run's own frames, not the fault-free ones, since repeats change which attempts
// were answered. Plans without faults are left to P1.
bool UnderP5(const TPlan &plan, const TOutcome &run) {
    const sim::TSimEcho echo = plan.Config.Echo;
    if (!(echo == sim::TSimEcho::Full || echo == sim::TSimEcho::ControlOnly) ||
        plan.Faults.empty() || plan.Faults.size() > 2)
        return false;
    const double wait = WaitSeconds(plan.Config.Link);
    for (const TExchangeSpan &span : Exchanges(run.Sends)) {
        bool answered = false;
        for (int i = span.First; i < span.First + span.Count; ++i) {
            // A negative time means that no valid answer came. An answer at exactly one wait is
            // too late, which matches the 1.0 bound in Destroys.
            const double t = run.Sends[i].FirstValidAnswer;
            answered = answered || (t >= 0 && t < wait);
        }
        if (!answered)
            return false;
    }
    return true;
}

// Tried in order, so the first property that applies is named. A single fault that P2 expects to
// fail the job still goes on to the P5 test.
TProperty SuccessRequiredBy(const TPlan &plan, const TOutcome &run, const TOutcome &base) {
    if (plan.Faults.empty())
        return P1;
    bool destroyed = false;
    std::int32_t code = 0;
    // The kind of fault is tested before BareOutcome, because an earlier job's answer is outside
    // P2's prediction.
    if (plan.Faults.size() == 1 && plan.Faults.front().Fault != TFault::EarlierJob &&
        BareOutcome(plan, base, destroyed, code))
        return P2;
    if (UnderP5(plan, run))
        return P5;
    return PROPERTY_COUNT;
}

// One run may count under several properties: a single lost request on a fully echoing instrument
// is checked for P2, P3 and P4, and for P5 too if every exchange was answered in time.
void CheckRun(TSimulator &sim, const TPlan &plan, const TOutcome &run, const TOutcome &base,
              const TOutcome &bare, TTally &tally) {
    const TConfig &c = plan.Config;
    const int kind = static_cast<int>(c.Echo);
    const double wait = WaitSeconds(c.Link);
    const bool falseSuccess = run.Ok && !run.Holds;
    const std::string outcome = Describe(run);
    ++tally.Runs;

    bool twiceOrEarlier = false, withinOneWait = true;
    for (const TPlannedFault &f : plan.Faults) {
        twiceOrEarlier = twiceOrEarlier || Repeats(f.Fault) || f.Fault == TFault::EarlierJob;
        // Lateness counts from the start of the attempt, so 2.0 is the attempt's own wait plus the
        // one wait that P4 allows after it.
        withinOneWait = withinOneWait && LateWaits(f.Fault) <= 2.0;
    }

    if (plan.Faults.empty()) {
        std::string why;
        // With a bare run of 3.0 s and a wait of 0.5 s, anything up to 3.5 s passes; the 1e-6
        // below absorbs rounding.
        const double overrun = run.Seconds - (bare.Seconds + wait);
        if (!run.Ok || !run.Holds)
            why = outcome;
        else if (overrun > 1e-6)
            why = "took " + std::to_string(run.Seconds) + " s, a bare link " +
                  std::to_string(bare.Seconds) + " s";
        else if (c.Echo == sim::TSimEcho::Full &&
                 (!SameFrames(run.Sends, bare.Sends) || run.Seconds != bare.Seconds))
            why = "an echoing instrument's frames or timing differ from a bare link's:" +
                  Frames(run.Sends) + " in " + std::to_string(run.Seconds) + " s, bare" +
                  Frames(bare.Sends) + " in " + std::to_string(bare.Seconds) + " s";
        Count(tally, P1, kind, plan, why);
    }

    if (plan.Faults.size() == 1) {
        const TPlannedFault &f = plan.Faults.front();
        std::string why;
        // Tested before the prediction, so a false success is named as such even where success was
        // expected. For an earlier job's answer it is the only thing P2 checks.
        if (falseSuccess) {
            why = "false success: " + outcome;
        } else if (f.Fault != TFault::EarlierJob) {
            // The fault's Send counts frames of the fault-free run; in the faulted run, repeats
            // may have shifted the later ones.
            const auto spans = Exchanges(base.Sends);
            const TExchangeSpan *span = SpanOf(spans, f.Send);
            bool destroyed = false;
            std::int32_t expectCode = 0;
            const bool expectOk = BareOutcome(plan, base, destroyed, expectCode);
            if (run.Ok != expectOk || (!expectOk && run.Code != expectCode)) {
                why = std::string("expected ") + (expectOk ? "success" : "failure ") +
                      (expectOk ? "" : std::to_string(expectCode)) + ", got " + outcome;
            } else if (c.Echo == sim::TSimEcho::Full && span) {
                // The frames a bare link sends: the hit one again, or none after it.
                std::vector<TSendRecord> expected(base.Sends.begin(), base.Sends.end());
                // A job that fails stops at the hit frame: with Send 4, frames 0 to 4 stay, hence
                // the size of 5.
                if (!expectOk)
                    expected.resize(static_cast<std::size_t>(f.Send) + 1);
                else if (destroyed)
                    expected.insert(expected.begin() + f.Send, base.Sends[f.Send]);
                if (!SameFrames(run.Sends, expected))
                    why = "frames" + Frames(run.Sends) + ", expected" + Frames(expected);
            }
        }
        Count(tally, P2, kind, plan, why);
    }

    if (c.Echo == sim::TSimEcho::Full && !plan.Faults.empty()) {
        std::string why;
        if (falseSuccess) {
            why = "false success: " + outcome;
        } else if (!run.Ok && !run.Sends.empty()) {
            // The last frame sent belongs to the exchange in which the job stopped, so it decides
            // the code. A run that sent nothing has no such exchange and is not checked for one.
            const TSendRecord &last = run.Sends.back();
            const std::int32_t code = CodeOf(last.Command, last.Address);
            if (run.Code != code &&
                !(last.Command == CMD_TEST_DEVICE && run.Code == ERR_TEST_DEVICE))
                why = "failed with code " + std::to_string(run.Code) +
                      " in an exchange whose code is " + std::to_string(code);
        }
        Count(tally, P3, kind, plan, why, &sim, &run, &base);
    }

    // Only a false success breaks P4; a job that fails under these plans still keeps it.
    if (!plan.Faults.empty() && !twiceOrEarlier && withinOneWait)
        Count(tally, P4, kind, plan, falseSuccess ? "false success: " + outcome : "", &sim, &run,
              &base);

    // Looks at run.Ok alone; a success without the data is left to the checks above.
    if (UnderP5(plan, run))
        Count(tally, P5, kind, plan, run.Ok ? "" : "false failure: " + outcome, &sim, &run, &base);
}

void CheckTrace(const TPlan &plan, const TOutcome &run, const TOutcome &bare, TTally &tally) {
    // The line kinds a bare link's trace has, in its order; the warning that the instrument
    // does not echo may come in between.
    std::vector<std::string> kinds;
    // The warning is dropped from the run's lines only, not from the bare link's. The message
    // below lists the run's lines unfiltered, so it may still show it.
    for (const std::string &k : run.TraceKinds)
        if (k.find("do not name every request") == std::string::npos)
            kinds.push_back(k);
    std::string why;
    if (kinds != bare.TraceKinds) {
        why = "trace lines";
        // The first twelve characters are enough to recognise a line; shorter ones are taken
        // whole.
        for (const std::string &k : run.TraceKinds)
            why += " " + k.substr(0, 12);
        why += ", a bare link's";
        for (const std::string &k : bare.TraceKinds)
            why += " " + k.substr(0, 12);
    }
    // Counted as a P2 check but not as another run, so Checked can grow while Runs does not.
    Count(tally, P2, static_cast<int>(plan.Config.Echo), plan, why);
}

std::string Explain(const TPlan &plan) {
    TSimulator sim;
    TPlan clean = plan;
    clean.Faults.clear();
    TRunMode mode;
    const TOutcome base = sim.Run(clean);
    mode.Bare = true;
    const TOutcome bare = sim.Run(clean, mode);
    // Resets the mode, or the logged run would be made on the bare link too.
    mode = {};
    mode.Log = true;
    const TOutcome run = sim.Run(plan, mode);
    std::string text = "plan: " + plan.Text() + "\n";
    for (const std::string &line : run.Log)
        text += line + "\n";
    text += "outcome: " + Describe(run) + "\n";
    text += "without faults: " + Describe(base) + "; bare link: " + Describe(bare) + "\n";
    TTally tally;
    CheckRun(sim, plan, run, base, bare, tally);
    // CheckRun checks each property at most once per run, so Keep cuts nothing off here and every
    // break is printed.
    for (const TViolation &v : tally.Violations)
        text += std::string(PROPERTY_NAMES[v.Property]) +
                (v.Limit ? " yields (a limit): " : " broken: ") + v.Why + "\n";
    if (tally.Violations.empty())
        text += "every property it falls under holds\n";
    return text;
}

} // namespace qx715::simulation
