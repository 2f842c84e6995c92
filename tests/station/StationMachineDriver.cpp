// The machine's fixture: events from words, actions to words.
#include "StationMachineDriver.h"

#include "link/protocol/CommTypes.h"
#include "station/rules/ExitStatus.h"
#include "station/rules/JobRow.h"

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace qx715::test {

namespace {

// An unknown word throws, so a slip in a test's event text fails there and is not taken for some
// result.
TProbeResult ProbeResultOf(const std::string &word) {
    if (word == "instrument")
        return TProbeResult::prInstrument;
    if (word == "other")
        return TProbeResult::prOther;
    if (word == "none")
        return TProbeResult::prNoAnswer;
    if (word == "cannot")
        return TProbeResult::prOpenFailed;
    throw std::invalid_argument("probe result " + word);
}

// "file" has an empty error code because nothing failed in the system's sense: the path is no
// serial port, which TryOpen reports through NotSerial. The other words become errno values.
std::error_code OpenErrorOf(const std::string &word) {
    if (word == "busy")
        return {EBUSY, std::generic_category()};
    if (word == "denied")
        return {EACCES, std::generic_category()};
    if (word == "lasting")
        return {EIO, std::generic_category()};
    if (word == "file")
        return {};
    throw std::invalid_argument("open refusal " + word);
}

} // namespace

// The machine and the driver start at the same moment, one hour after the clock's zero, so a
// default time_point lies in the past.
TMachineDriver::TMachineDriver(TStationRules rules)
    : Machine(rules, TClock::time_point{} + std::chrono::hours(1)),
      Begin(TClock::time_point{} + std::chrono::hours(1)), Now(Begin) {}

// Answers an open action at once: the outcome goes back into the machine, and the actions it
// returns become words in the same place. These may hold another open, so Words and TryOpen can
// call each other.
std::string TMachineDriver::TryOpen(const TOpenAction &action) {
    const std::string adapter = Machine.Slots().at(action.Index).Adapter;
    std::string refusal;
    // Each attempt uses up one refusal of this adapter; with none left the open succeeds.
    if (auto &coming = Refusals[adapter]; !coming.empty()) {
        refusal = coming.front();
        coming.pop_front();
    }
    TOpenTried tried{action.Index, Now, {}, false, {}};
    if (!refusal.empty()) {
        tried.Error = OpenErrorOf(refusal);
        tried.NotSerial = refusal == "file";
        tried.Detail = refusal;
    }
    Opening.insert(action.Index);
    const std::string said = Words(Machine.OpenTried(tried));
    // The slot stays in Opening as long as the machine itself still reports it as opening, for
    // instance between two attempts.
    if (!Machine.Opening(action.Index))
        Opening.erase(action.Index);
    // A first attempt that succeeds adds no word of its own. A second attempt on slot 0 that is
    // refused reads "reopen 0 refused 0", followed by what the machine said to it.
    std::string words = action.Attempt > 1 ? "reopen " + std::to_string(action.Index) : "";
    if (!refusal.empty())
        words +=
            (words.empty() ? "" : " ") + std::string("refused ") + std::to_string(action.Index);
    if (!said.empty())
        words += (words.empty() ? "" : " ") + said;
    return words;
}

// One adapter can have several slots. The set runs in ascending order, so the last match is the
// highest index: with slots 0 and 2 both on A it returns 2. SIZE_MAX means no match.
std::size_t TMachineDriver::NewestOf(const std::string &adapter,
                                     const std::set<std::size_t> &among) const {
    std::size_t found = SIZE_MAX;
    for (std::size_t index : among)
        if (Machine.Slots()[index].Adapter == adapter)
            found = index;
    return found;
}

// Besides making the words, this keeps Probing, Running, Flashed and Logged up to date and notes
// broken rules in Breaches without stopping. Each list of actions must therefore pass through here
// exactly once.
std::string TMachineDriver::Words(const TStationActions &actions) {
    std::string all;
    for (const TStationAction &action : actions) {
        std::ostringstream out;
        std::visit(
            [&](const auto &a) {
                using T = std::decay_t<decltype(a)>;
                // The slot as it is after the whole event, not as it was when the action was
                // issued.
                const TStationSlot &slot = Machine.Slots().at(a.Index);
                if constexpr (std::is_same_v<T, TOpenAction>) {
                    out << TryOpen(a);
                } else if constexpr (std::is_same_v<T, TProbeAction>) {
                    out << (a.Idle ? "idle-probe " : "probe ") << a.Index;
                    if (!Probing.insert(a.Index).second)
                        Breaches.push_back("a second probe of slot " + std::to_string(a.Index));
                } else if constexpr (std::is_same_v<T, TStartAction>) {
                    out << "start " << a.Index;
                    if (!slot.Present)
                        Breaches.push_back("a job on slot " + std::to_string(a.Index) +
                                           ", whose device is gone");
                    // The index stays in Flashed when the job ends, so a second job needs a new
                    // slot, even on the same adapter.
                    if (!Flashed.insert(a.Index).second)
                        Breaches.push_back("slot " + std::to_string(a.Index) + " flashed twice");
                    // Looks before this slot joins Running; afterwards it would find itself and
                    // report two jobs.
                    for (std::size_t other : Running)
                        if (Machine.Slots()[other].Adapter == slot.Adapter)
                            Breaches.push_back("two jobs on " + slot.Adapter);
                    Running.insert(a.Index);
                } else if constexpr (std::is_same_v<T, TCancelAction>) {
                    // The slot stays in Running: a cancel is only a request, and the job is over
                    // when Step feeds in its end.
                    out << "cancel " << a.Index;
                    if (!Running.count(a.Index))
                        Breaches.push_back("a cancel of slot " + std::to_string(a.Index) +
                                           ", which runs no job");
                } else if constexpr (std::is_same_v<T, TLogAction>) {
                    out << "log " << a.Index;
                    if (++Logged[a.Index] > 1)
                        Breaches.push_back("slot " + std::to_string(a.Index) + " logged twice");
                } else {
                    // Indexed by the value of TShowKind, so the words must stand in the order of
                    // that enum.
                    static const char *const NAMES[] = {
                        "appeared", "gone", "started", "progress", "retry", "warning", "ended"};
                    out << NAMES[static_cast<int>(a.Kind)] << ' ' << a.Index;
                    if (a.Kind == TShowKind::skEnded)
                        out << ':' << OutcomeLogWord(slot.Outcome());
                }
            },
            action);
        if (const std::string words = out.str(); !words.empty())
            all += (all.empty() ? "" : " ") + words;
    }
    return all;
}

// Turns one line of words into one call of the machine and returns its actions as words. An empty
// line ends in the throw at the bottom, since word[0] of an empty string is the null character.
std::string TMachineDriver::Step(const std::string &event) {
    std::istringstream in(event);
    std::string word, adapter, what;
    in >> word;
    if (word[0] == '+') {
        // "+A@2": a fixed list's port, its third
        const std::size_t at = word.find('@');
        // For "+A@2" the @ is at 2, so one character is taken and the name is "A". Without an @
        // the count is npos, which takes the rest.
        const std::string name = word.substr(1, at == std::string::npos ? at : at - 1);
        std::optional<std::size_t> target;
        if (at != std::string::npos)
            target = std::stoul(word.substr(at + 1));
        return Words(Machine.Appeared(TPortAppeared{name, "/dev/" + name, "", Now, target}));
    }
    if (word[0] == '-')
        return Words(Machine.Gone(TPortGone{word.substr(1)}));
    if (word == "probed") {
        in >> adapter >> what;
        const std::size_t index = NewestOf(adapter, Probing);
        if (index == SIZE_MAX)
            throw std::invalid_argument("no probe of " + adapter + " runs");
        // Erased before the machine hears of it: its answer may probe the same slot again, which
        // would otherwise count as a second probe.
        Probing.erase(index);
        TProbed probed;
        probed.Index = index;
        // Read before Probed is called, which may change the slot's state.
        probed.Idle = Machine.Slots()[index].IsOver();
        probed.Probe.Result = ProbeResultOf(what);
        probed.Probe.Detail = what == "cannot" ? "busy" : "";
        probed.Probe.Answer = {'Q', 'X', '7', '1', '5'};
        return Words(Machine.Probed(probed));
    }
    if (word == "job") {
        in >> adapter >> what;
        const std::size_t index = NewestOf(adapter, Running);
        if (index == SIZE_MAX)
            throw std::invalid_argument("no job of " + adapter + " runs");
        // Set up as the started event, so "started" needs no branch below.
        TPortJobEvent job{index, TJobStarted{}, Begin};
        // A copy of the slot's row. The end events fill in how the job ended; for the others it
        // goes along unchanged.
        TPortRow ended = Machine.Slots()[index].Row;
        if (what == "progress")
            job.Event = TJobProgress{100, 1000};
        else if (what == "retry")
            job.Event = TJobRetry{0x5a, 0x1000, 2};
        else if (what == "warning")
            job.Event = TJobWarning{TJobWarningKind::jwSlowPort, "slow"};
        else if (what == "ok") {
            job.Event = TJobDone{4096, {}};
            ended.State = TRowState::rsDone;
        } else if (what == "failed" || what == "cancelled") {
            // Both words end in rsFailed with the same text; the code, and the exit status made
            // from it, tell a cancel from a failure.
            const std::int32_t code = what == "failed" ? ERR_COMMUNICATION : ERR_CANCELLED;
            job.Event = TJobFailed{JOB_RESULT_ERROR, code, "Device not ack", 0, {}, {}};
            ended.State = TRowState::rsFailed;
            ended.Code = code;
            ended.ExitStatus = JobExitStatus(JOB_RESULT_ERROR, code);
        } else if (what == "rate-refused") {
            job.Event =
                TJobFailed{JOB_RESULT_ERROR, ERR_COMMUNICATION, "ERROR:SET BAUD RATE", 0, {}, {}};
            ended.State = TRowState::rsFailed;
            ended.Code = ERR_COMMUNICATION;
            // The code is the same as for "failed", so this flag marks the refused rate in the
            // row.
            ended.RateRefused = true;
            ended.ExitStatus = JobExitStatus(JOB_RESULT_ERROR, ERR_COMMUNICATION);
        } else if (what != "started")
            throw std::invalid_argument("job event " + what);
        // Done before JobEvent, because the answer may start the next job on this adapter, which
        // would then look like two at once.
        if (IsJobEnd(job.Event))
            Running.erase(index);
        return Words(Machine.JobEvent(job, ended));
    }
    if (word == "cancel")
        return Words(Machine.CancelAsked());
    if (word == "stop")
        return Words(Machine.StopAsked());
    if (word == "start")
        return Words(Machine.StartAsked());
    if (word == "end")
        return Words(Machine.EndAsked());
    if (word == "tick") {
        int ms = 0;
        in >> ms;
        // Counted from Begin, not from the last tick: "tick 500" and then "tick 700" are 200 ms
        // apart. Later ports and open attempts carry this time.
        Now = Begin + std::chrono::milliseconds(ms);
        return Words(Machine.Tick(Now));
    }
    if (word == "kept") {
        std::size_t rows = 0;
        in >> rows;
        return Words(Machine.LogKept(rows));
    }
    if (word == "refuse") {
        int tries = 1;
        in >> adapter >> what;
        // The count may be left out. A failed read can store 0, so 1 is set again.
        if (!(in >> tries))
            tries = 1;
        // Called only for its throw: a wrong word fails here and not at some later open.
        OpenErrorOf(what);
        // Added behind refusals already waiting: after "refuse A busy 2" alone, two opens of A
        // fail and the third succeeds. The machine is not told, so there are no words to return.
        for (int i = 0; i < tries; ++i)
            Refusals[adapter].push_back(what);
        return {};
    }
    if (word == "finish")
        return Words(Machine.Finishing());
    throw std::invalid_argument("event " + event);
}

// Gives one "index:word" for each slot, such as "0:probing 1:running". A slot in another state
// shows the word of its outcome.
std::string TMachineDriver::States() const {
    std::ostringstream out;
    for (const TStationSlot &slot : Machine.Slots()) {
        if (out.tellp() > 0)
            out << ' ';
        out << slot.Index << ':';
        if (slot.State == TSlotState::ssProbing)
            out << "probing";
        else if (slot.State == TSlotState::ssRunning)
            out << "running";
        else
            out << OutcomeLogWord(slot.Outcome());
    }
    return out.str();
}

} // namespace qx715::test
