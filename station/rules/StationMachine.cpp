// The station's rules; see the header. Every change of a slot happens here.
#include "station/rules/StationMachine.h"

#include "link/protocol/CommTypes.h"
#include "station/rules/ExitStatus.h"
#include "station/rules/JobRow.h"
#include "station/rules/PowerCycleAdvice.h"
#include "station/rules/ProbeResult.h"

#include <algorithm>
#include <limits>

namespace qx715 {

namespace {

using std::chrono::milliseconds;

// Floors of the wake-up, so that a loop woken early does not spin: an idle probe comes a busy
// tick late at most; an open's retry is never due in the past.
constexpr auto IDLE_PROBE_LEAST = milliseconds(100);
constexpr auto OPEN_RETRY_LEAST = milliseconds(1);

void Show(TStationActions &actions, TShowKind kind, std::size_t index,
          const TJobEvent &event = TJobStarted{}) {
    actions.push_back(TShowAction{kind, index, event});
}

} // namespace

TStationMachine::TStationMachine(TStationRules rules, TClock::time_point begin)
    : FRules(rules), FBegin(begin), FNow(begin) {}

bool TStationMachine::MayStart() const {
    // A job whose row could not be written would leave an instrument without a true row.
    if (FStopping || LogKeeps())
        return false;
    if (FRules.Max <= 0)
        return true;
    int done = 0;
    for (const TStationSlot &slot : FSlots)
        done += slot.State == TSlotState::ssDone;
    return done + static_cast<int>(FRunning.size()) < FRules.Max;
}

bool TStationMachine::Finished() const {
    if (Busy())
        return false;
    if (FStopping)
        return !Paused();
    if (FRules.EndWhenAllOver && !FSlots.empty() &&
        std::all_of(FSlots.begin(), FSlots.end(),
                    [](const TStationSlot &slot) { return slot.IsOver(); }))
        return true;
    if (FRules.Max <= 0)
        return false;
    return std::count_if(FSlots.begin(), FSlots.end(), [](const TStationSlot &slot) {
               return slot.State == TSlotState::ssDone;
           }) >= FRules.Max;
}

TClock::time_point TStationMachine::NextIdleProbe() const {
    return FRules.IdleProbe && Probes() ? FNextIdleProbe : TClock::time_point::max();
}

TClock::time_point TStationMachine::NextWake(TClock::time_point now) const {
    TClock::time_point wake = TClock::time_point::max();
    if (const TClock::time_point idle = NextIdleProbe(); idle != TClock::time_point::max())
        wake = std::max(idle, now + IDLE_PROBE_LEAST);
    for (const auto &[index, opening] : FOpening)
        if (!opening.Asked)
            wake = std::min(wake, std::max(opening.Due, now + OPEN_RETRY_LEAST));
    return wake;
}

TStationTally TStationMachine::Tally(TClock::time_point now) const {
    TStationTally tally;
    for (const TStationSlot &slot : FSlots) {
        switch (slot.State) {
        case TSlotState::ssProbing:
            ++tally.Running;
            break;
        case TSlotState::ssRunning:
            ++tally.Running;
            ++tally.Jobs;
            break;
        case TSlotState::ssDone:
            ++tally.Done;
            break;
        case TSlotState::ssFailed:
        case TSlotState::ssUnplugged:
        case TSlotState::ssOpenFailed:
            ++tally.Failed;
            break;
        case TSlotState::ssNotInstrument:
        case TSlotState::ssNoAnswer:
            ++tally.NotInstrument;
            break;
        case TSlotState::ssHeld:
            break;
        }
        tally.Attached += slot.Present &&
                          (slot.State == TSlotState::ssDone || slot.State == TSlotState::ssFailed ||
                           slot.State == TSlotState::ssHeld);
    }
    // A rate from the first seconds would promise thousands an hour.
    const double hours = std::chrono::duration<double>(now - FBegin).count() / 3600.0;
    tally.PerHour = hours >= 1.0 / 60 ? tally.Done / hours : -1;
    return tally;
}

TStationSlot &TStationMachine::NewSlot(const TPortAppeared &event, TStationActions &actions) {
    TStationSlot &slot = FSlots.emplace_back(); // a deque: the other slots stay where they are
    slot.Index = FSlots.size() - 1;
    slot.Adapter = event.Name;
    slot.Path = event.Path;
    slot.Device = event.Device;
    slot.Row.Label = event.Name;
    slot.Target = event.Target;
    FPresent[event.Name] = slot.Index;
    Show(actions, TShowKind::skAppeared, slot.Index);
    return slot;
}

TStationActions TStationMachine::Appeared(const TPortAppeared &event) {
    FNow = std::max(FNow, event.At);
    TStationActions actions;
    // Appeared again without going first (a watcher that missed the pull): the old device went.
    if (FPresent.count(event.Name))
        GoneNow(event.Name, actions);
    TStationSlot &slot = NewSlot(event, actions);
    if (!Probes()) {
        slot.State = TSlotState::ssHeld;
        slot.Hold = THoldReason::hrStopping;
        Show(actions, TShowKind::skEnded, slot.Index);
        return actions;
    }
    slot.AwaitsPort = std::any_of(FRunning.begin(), FRunning.end(), [&](std::size_t index) {
        return FSlots[index].Path == slot.Path;
    });
    if (slot.AwaitsPort)
        return actions;
    if (FRules.ProbeFirst)
        Probe(slot, event.At, false, actions);
    else
        StartOrHold(slot, event.At, actions);
    return actions;
}

void TStationMachine::Probe(TStationSlot &slot, TClock::time_point since, bool idle,
                            TStationActions &actions) {
    slot.AwaitsPort = false;
    FProbing.insert(slot.Index);
    FOpening[slot.Index] = TOpening{since, idle, 0, false, since};
    Open(slot.Index, actions);
}

void TStationMachine::Open(std::size_t index, TStationActions &actions) {
    TOpening &opening = FOpening.at(index);
    opening.Asked = true;
    actions.push_back(
        TOpenAction{index, FSlots[index].Path, opening.Idle, opening.Attempts + 1, opening.Due});
}

TStationActions TStationMachine::OpenTried(const TOpenTried &event) {
    FNow = std::max(FNow, event.At);
    TStationActions actions;
    const auto it = FOpening.find(event.Index);
    if (it == FOpening.end() || !it->second.Asked)
        return actions;
    TOpening &opening = it->second;
    opening.Asked = false;
    ++opening.Attempts;
    const bool idle = opening.Idle;
    const std::string &path = FSlots[event.Index].Path;
    if (!event.Error && !event.NotSerial) {
        FOpening.erase(it);
        actions.push_back(TProbeAction{event.Index, path, idle});
        return actions;
    }
    if (event.Error) {
        // Only a port just plugged is given time; for a port probed while idle a refusal is
        // silence (its adapter was away), or an instrument put in meanwhile would pass for the
        // one before. An ending station tries no more.
        const auto elapsed = std::chrono::duration_cast<milliseconds>(event.At - opening.Since);
        const milliseconds pause =
            Stopping() || idle
                ? milliseconds(0)
                : OpenRetryPause(FRules.OpenRetry, event.Error, opening.Attempts, elapsed);
        if (pause.count() > 0) {
            opening.Due = event.At + pause;
            return actions;
        }
    }
    FOpening.erase(it);
    TProbed refused{event.Index, idle, {}};
    refused.Probe.Port = path;
    refused.Probe.Result = TProbeResult::prOpenFailed;
    refused.Probe.Detail = event.Detail;
    refused.Probe.Cause = event.Error;
    refused.Probe.NotSerial = event.NotSerial;
    return Probed(refused);
}

void TStationMachine::PortFreed(const std::string &path, TStationActions &actions) {
    for (TStationSlot &slot : FSlots) {
        if (!slot.AwaitsPort || slot.Path != path)
            continue;
        if (Probes() && slot.Present) {
            Probe(slot, FNow, false, actions);
            continue;
        }
        slot.AwaitsPort = false;
        if (slot.Present) {
            slot.State = TSlotState::ssHeld;
            slot.Hold = THoldReason::hrStopping;
            Show(actions, TShowKind::skEnded, slot.Index);
        } else {
            slot.State = TSlotState::ssUnplugged;
            Ended(slot, actions);
        }
    }
}

TStationActions TStationMachine::Gone(const TPortGone &event) {
    TStationActions actions;
    GoneNow(event.Name, actions);
    return actions;
}

void TStationMachine::GoneNow(const std::string &name, TStationActions &actions) {
    const auto it = FPresent.find(name);
    if (it == FPresent.end())
        return;
    TStationSlot &slot = FSlots[it->second];
    FPresent.erase(it);
    slot.Present = false;
    // Its reads fail anyway; the cancel ends the job without waiting out the attempts.
    if (slot.State == TSlotState::ssRunning)
        actions.push_back(TCancelAction{slot.Index});
    Show(actions, TShowKind::skGone, slot.Index);
    // It leaves without a job: its row says why.
    if (slot.State == TSlotState::ssHeld && !slot.Logged) {
        slot.Logged = true;
        actions.push_back(TLogAction{slot.Index});
    }
}

void TStationMachine::StartOrHold(TStationSlot &slot, TClock::time_point at,
                                  TStationActions &actions) {
    if (!MayStart()) {
        slot.State = TSlotState::ssHeld;
        slot.Hold = FStopping    ? THoldReason::hrStopping
                    : LogKeeps() ? THoldReason::hrLogFailing
                                 : THoldReason::hrMaxReached;
        Show(actions, TShowKind::skEnded, slot.Index);
        return;
    }
    slot.State = TSlotState::ssRunning;
    slot.Hold = THoldReason::hrNone;
    slot.Row = TPortRow{};
    slot.Row.Label = slot.Adapter;
    slot.Row.State = TRowState::rsWaiting; // running once the engine says it began
    slot.Row.Started = at;
    FRunning.insert(slot.Index);
    actions.push_back(TStartAction{slot.Index});
}

void TStationMachine::StartHeld(TStationActions &actions) {
    for (TStationSlot &slot : FSlots)
        if (slot.State == TSlotState::ssHeld && slot.Present && !slot.Logged && MayStart())
            StartOrHold(slot, FNow, actions);
}

void TStationMachine::SetTrace(std::size_t index, const std::string &tracePath) {
    if (index < FSlots.size())
        FSlots[index].Row.TracePath = tracePath;
}

void TStationMachine::Ended(TStationSlot &slot, TStationActions &actions) {
    Show(actions, TShowKind::skEnded, slot.Index);
    if (!slot.Logged) {
        slot.Logged = true;
        actions.push_back(TLogAction{slot.Index});
    }
}

TStationActions TStationMachine::Probed(const TProbed &event) {
    TStationActions actions;
    // A probe still opening its port has no device test to end.
    if (event.Index >= FSlots.size() || FOpening.count(event.Index) || !FProbing.erase(event.Index))
        return actions;
    if (event.Idle) {
        IdleProbed(event, actions);
        return actions;
    }
    TStationSlot &slot = FSlots[event.Index];
    slot.DeviceAnswer = DeviceIdentity(event.Probe.Answer);
    switch (event.Probe.Result) {
    case TProbeResult::prInstrument:
        if (slot.Present) {
            StartOrHold(slot, FNow, actions);
            return actions;
        }
        slot.State = TSlotState::ssUnplugged;
        break;
    case TProbeResult::prOther:
        slot.State = TSlotState::ssNotInstrument;
        break;
    case TProbeResult::prNoAnswer:
        slot.State = slot.Present ? TSlotState::ssNoAnswer : TSlotState::ssUnplugged;
        break;
    case TProbeResult::prOpenFailed:
        slot.State = slot.Present ? TSlotState::ssOpenFailed : TSlotState::ssUnplugged;
        slot.Detail = event.Probe.Detail;
        slot.OpenCause = event.Probe.Cause;
        slot.NotSerial = event.Probe.NotSerial;
        break;
    }
    Ended(slot, actions);
    return actions;
}

void TStationMachine::IdleProbed(const TProbed &event, TStationActions &actions) {
    TStationSlot &slot = FSlots[event.Index];
    const TProbeResult result = event.Probe.Result;
    const auto current = FPresent.find(slot.Adapter);
    if (!slot.Present || current == FPresent.end() || current->second != slot.Index)
        return;
    if (result == TProbeResult::prNoAnswer || result == TProbeResult::prOpenFailed) {
        slot.WentSilent = true;
        return;
    }
    const bool wasSilent = slot.WentSilent || slot.State == TSlotState::ssNoAnswer ||
                           slot.State == TSlotState::ssOpenFailed;
    if (result != TProbeResult::prInstrument || !wasSilent)
        return;
    // An instrument where none answered: the fixture holds a new one, which takes the port over.
    slot.Present = false;
    TPortAppeared again{slot.Adapter, slot.Path, slot.Device, FNow, slot.Target};
    TStationSlot &next = NewSlot(again, actions);
    next.DeviceAnswer = DeviceIdentity(event.Probe.Answer);
    StartOrHold(next, FNow, actions);
}

TStationActions TStationMachine::JobEvent(const TPortJobEvent &event, const TPortRow &endedRow) {
    FNow = std::max(FNow, event.At);
    TStationActions actions;
    if (!FRunning.count(event.Index))
        return actions;
    TStationSlot &slot = FSlots[event.Index];
    if (IsJobEnd(event.Event)) {
        const std::string trace = slot.Row.TracePath;
        slot.Row = endedRow;
        slot.Row.TracePath = trace;
        slot.State = slot.Row.State == TRowState::rsDone ? TSlotState::ssDone
                     : slot.Present                      ? TSlotState::ssFailed
                                                         : TSlotState::ssUnplugged;
        // The station's own cancel ended it; the cause is the pulled device, which the
        // instrument not answering describes, not the operator.
        if (slot.State == TSlotState::ssUnplugged && !slot.Cancelled) {
            slot.Row.Code = ERR_COMMUNICATION;
            slot.Row.ErrorText = PORT_WENT_AWAY_TEXT;
            slot.Row.Hint = PowerCycleAdvice({true, slot.Row.JobBaud, slot.Row.RateChangeSent,
                                              slot.Row.RateChangeAcked, false, true});
            slot.Row.ExitStatus = JobExitStatus(JOB_RESULT_ERROR, ERR_COMMUNICATION);
        }
        FRunning.erase(event.Index);
        Ended(slot, actions);
        PortFreed(slot.Path, actions);
        StartHeld(actions);
        return actions;
    }
    FollowJobEvent(slot.Row, event.Event, event.At);
    std::visit(
        [&](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, TJobStarted>)
                Show(actions, TShowKind::skStarted, slot.Index);
            else if constexpr (std::is_same_v<T, TJobDeviceAnswer>)
                slot.DeviceAnswer = DeviceIdentity(e.Payload);
            else if constexpr (std::is_same_v<T, TJobProgress>)
                Show(actions, TShowKind::skProgress, slot.Index);
            else if constexpr (std::is_same_v<T, TJobRetry>)
                Show(actions, TShowKind::skRetry, slot.Index, e);
            else if constexpr (std::is_same_v<T, TJobWarning> ||
                               std::is_same_v<T, TJobTraceNotSaved>)
                Show(actions, TShowKind::skWarning, slot.Index, e);
        },
        event.Event);
    return actions;
}

TStationActions TStationMachine::CancelAsked() {
    FStopping = true;
    TStationActions actions;
    for (std::size_t index : FRunning) {
        FSlots[index].Cancelled = true;
        actions.push_back(TCancelAction{index});
    }
    return actions;
}

TStationActions TStationMachine::StopAsked() {
    // Nobody sees the station any more, or the operator stopped it: the running jobs end as
    // they would, then it stops (or waits for a start).
    FStopping = true;
    return {};
}

TStationActions TStationMachine::StartAsked() {
    TStationActions actions;
    if (!Paused())
        return actions;
    FStopping = false;
    // Only the held ones: a device with its result is flashed again by a re-plug, never by a
    // start, so that a unit an operator saw done is never reprogrammed under their hand.
    StartHeld(actions);
    return actions;
}

TStationActions TStationMachine::EndAsked() {
    FStopping = true;
    FEnding = true;
    return {};
}

TStationActions TStationMachine::Tick(TClock::time_point now) {
    FNow = std::max(FNow, now);
    TStationActions actions;
    for (const auto &[index, opening] : FOpening)
        if (!opening.Asked && (Stopping() || opening.Due <= now))
            Open(index, actions);
    if (!FRules.IdleProbe || !Probes() || now < FNextIdleProbe)
        return actions;
    FNextIdleProbe = now + FRules.IdleProbeGap;
    for (const auto &[adapter, index] : FPresent) {
        TStationSlot &slot = FSlots[index];
        if (slot.IsOver() && slot.State != TSlotState::ssHeld && !FProbing.count(index))
            Probe(slot, now, true, actions);
    }
    return actions;
}

TStationActions TStationMachine::LogKept(std::size_t rows) {
    const bool recovered = FLogKeeps && rows == 0;
    FLogKeeps = rows > 0;
    TStationActions actions;
    if (recovered)
        StartHeld(actions);
    return actions;
}

TStationActions TStationMachine::Finishing() {
    FStopping = true;
    FEnding = true;
    TStationActions actions;
    // Every device that appeared has its row: the instruments that got no job too.
    for (TStationSlot &slot : FSlots)
        if (slot.State == TSlotState::ssHeld && !slot.Logged) {
            slot.Logged = true;
            actions.push_back(TLogAction{slot.Index});
        }
    return actions;
}

int TStationMachine::ExitStatus() const {
    // The record first: a shift whose log lacks rows must not pass for a good one.
    if (LogKeeps())
        return EXIT_LOG_ROWS_LOST;
    // --max N met: the failures on the way are in the log and the summary.
    if (FRules.Max > 0 && Tally(FNow).Done >= FRules.Max)
        return EXIT_OK;
    for (const TStationSlot &slot : FSlots)
        if (slot.JobFailed())
            return slot.Row.ExitStatus != EXIT_OK
                       ? slot.Row.ExitStatus
                       : JobExitStatus(JOB_RESULT_ERROR, ERR_COMMUNICATION);
    return EXIT_OK;
}

std::vector<std::size_t> TStationMachine::RetrySlots() const {
    // A port whose last device went through after a failure needs no retry.
    std::vector<std::string> ports;
    std::map<std::string, std::size_t> last;
    for (const TStationSlot &slot : FSlots) {
        if (slot.State == TSlotState::ssHeld)
            continue;
        if (!last.count(slot.Path))
            ports.push_back(slot.Path);
        last[slot.Path] = slot.Index;
    }
    std::vector<std::size_t> slots;
    for (const std::string &port : ports) {
        const TStationSlot &slot = FSlots[last[port]];
        // A rate the port refused is refused again: a retry with it would only repeat that.
        if ((slot.JobFailed() || slot.State == TSlotState::ssOpenFailed) && !slot.Row.RateRefused)
            slots.push_back(slot.Index);
    }
    return slots;
}

} // namespace qx715
