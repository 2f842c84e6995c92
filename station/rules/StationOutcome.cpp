// The station log's words for outcomes and hold reasons.
#include "station/rules/StationOutcome.h"

namespace qx715 {

const char *OutcomeLogWord(TSlotOutcome outcome) {
    switch (outcome) {
    case TSlotOutcome::soPending:
        return "";
    case TSlotOutcome::soOk:
        return "ok";
    case TSlotOutcome::soFailed:
        return "failed";
    case TSlotOutcome::soCancelled:
        return "cancelled";
    case TSlotOutcome::soUnplugged:
        return "unplugged";
    case TSlotOutcome::soNotInstrument:
        return "not the instrument";
    case TSlotOutcome::soNoAnswer:
        return "no answer";
    case TSlotOutcome::soCannotOpen:
        return "cannot open";
    case TSlotOutcome::soNotStarted:
        return "not started";
    }
    return "";
}

std::optional<TSlotOutcome> OutcomeOfLogWord(std::string_view word) {
    if (word.empty())
        return std::nullopt;
    using O = TSlotOutcome;
    for (const O outcome : {O::soOk, O::soFailed, O::soCancelled, O::soUnplugged,
                            O::soNotInstrument, O::soNoAnswer, O::soCannotOpen, O::soNotStarted})
        if (word == OutcomeLogWord(outcome))
            return outcome;
    return std::nullopt;
}

const char *HoldLogText(THoldReason reason) {
    switch (reason) {
    case THoldReason::hrNone:
        return "";
    case THoldReason::hrMaxReached:
        return "the --max count was reached";
    case THoldReason::hrLogFailing:
        return "the station log cannot be written";
    case THoldReason::hrStopping:
        return "the station was stopping";
    }
    return "";
}

} // namespace qx715
