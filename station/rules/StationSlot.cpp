// The words of a station slot's result and of the tally.
#include "station/rules/StationSlot.h"

#include <cmath>

namespace qx715 {

// Turns a slot's state into long and short words and into an outcome for the rules, and the
// tally's counts into one line. Three functions switch over the same TSlotState without a default,
// so a new state needs a case in each; without one it falls to the return after the switch, an
// empty text or pending. Cancelled is read only under ssFailed, so a cancelled job must carry that
// state to show as cancelled.
std::string SlotResultText(const TStationSlot &slot) {
    switch (slot.State) {
    case TSlotState::ssProbing:
        return "probing";
    case TSlotState::ssRunning:
        return "running";
    case TSlotState::ssDone:
        return "ok";
    case TSlotState::ssFailed:
        return slot.Cancelled ? "cancelled"
                              : "FAILED (exit " + std::to_string(slot.Row.ExitStatus) + ")";
    case TSlotState::ssUnplugged:
        return "unplugged";
    case TSlotState::ssNotInstrument:
        return "not the instrument";
    case TSlotState::ssNoAnswer:
        return "no answer (not the instrument, or still at another rate)";
    case TSlotState::ssOpenFailed:
        return "cannot open: " + slot.Detail;
    case TSlotState::ssHeld:
        return std::string("not started: ") + HoldLogText(slot.Hold);
    }
    return {};
}

std::string SlotShortResult(const TStationSlot &slot) {
    switch (slot.State) {
    case TSlotState::ssProbing:
    case TSlotState::ssRunning:
        return {};
    case TSlotState::ssDone:
        return "ok";
    case TSlotState::ssFailed:
        // Row.Code goes here and Row.ExitStatus into the long text, so the two numbers shown for
        // one failure need not match.
        return slot.Cancelled ? "cancelled" : "failed " + std::to_string(slot.Row.Code);
    case TSlotState::ssUnplugged:
        return "unplugged";
    case TSlotState::ssNotInstrument:
        return "not instrument";
    case TSlotState::ssNoAnswer:
        return "no answer";
    case TSlotState::ssOpenFailed:
        return "cannot open";
    case TSlotState::ssHeld:
        return "not started";
    }
    return {};
}

// JobFailed passes this value to IsJobFailure, so moving a state to another outcome can change
// which slots count as failed jobs.
TSlotOutcome TStationSlot::Outcome() const {
    switch (State) {
    case TSlotState::ssProbing:
    case TSlotState::ssRunning:
        return TSlotOutcome::soPending;
    case TSlotState::ssDone:
        return TSlotOutcome::soOk;
    case TSlotState::ssFailed:
        return Cancelled ? TSlotOutcome::soCancelled : TSlotOutcome::soFailed;
    case TSlotState::ssUnplugged:
        return TSlotOutcome::soUnplugged;
    case TSlotState::ssNotInstrument:
        return TSlotOutcome::soNotInstrument;
    case TSlotState::ssNoAnswer:
        return TSlotOutcome::soNoAnswer;
    case TSlotState::ssOpenFailed:
        return TSlotOutcome::soCannotOpen;
    case TSlotState::ssHeld:
        return TSlotOutcome::soNotStarted;
    }
    return TSlotOutcome::soPending;
}

std::string TallyText(const TStationTally &tally) {
    return "done " + std::to_string(tally.Done) + "  failed " + std::to_string(tally.Failed) +
           "  not the instrument " + std::to_string(tally.NotInstrument) + "  running " +
           std::to_string(tally.Running) + "  " +
           (tally.PerHour < 0
                ? std::string("-")
                : std::to_string(static_cast<long long>(std::lround(tally.PerHour)))) +
           "/h" +
           (tally.LogKept > 0 ? "  日志/log: " + std::to_string(tally.LogKept) +
                                    (tally.LogKept == 1 ? " row" : " rows") + " not written"
                              : std::string()) +
           (tally.DbUnsent > 0 ? "  db: " + std::to_string(tally.DbUnsent) +
                                     (tally.DbUnsent == 1 ? " row" : " rows") + " not sent"
                               : std::string());
}

// A slot needs both a trace path and an end, whatever its result, so failed jobs are listed too.
// The pointers are followed unchecked: none may be null.
std::vector<TPortRow> FinishedJobRows(const std::vector<const TStationSlot *> &slots) {
    std::vector<TPortRow> rows;
    for (const TStationSlot *slot : slots)
        if (!slot->Row.TracePath.empty() && slot->IsOver())
            rows.push_back(slot->Row);
    return rows;
}

} // namespace qx715
