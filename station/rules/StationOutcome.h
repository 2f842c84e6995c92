// What became of one device at the station, and why an instrument got no job: typed values that
// every front-end words for itself (the log, the terminal, the window).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qx715 {

enum class TSlotOutcome : std::uint8_t {
    soPending,       // probing or running: no outcome yet
    soOk,            // the job succeeded
    soFailed,        // the job failed: the row's error code says how
    soCancelled,     // the operator cancelled the running job
    soUnplugged,     // gone before its job ended
    soNotInstrument, // answered the device test without the instrument's tag
    soNoAnswer,      // no answer to the device test at the opening rate
    soCannotOpen,    // the port would not open
    soNotStarted,    // no job started: THoldReason says why
};

// Why an instrument got no job (soNotStarted).
enum class THoldReason : std::uint8_t {
    hrNone,       // it was not held
    hrMaxReached, // --max jobs succeeded or run
    hrLogFailing, // the station log cannot take its rows
    hrStopping,   // the station was stopping
};

// The word the station log keeps in its result column: "ok", "failed", "cancelled",
// "unplugged", "not the instrument", "no answer", "cannot open", "not started"; empty for
// soPending. A released format relies on these letter for letter.
const char *OutcomeLogWord(TSlotOutcome outcome);
// The outcome a log's result column names; none for a word no outcome has (the marker row of a
// new run, a later version's word).
std::optional<TSlotOutcome> OutcomeOfLogWord(std::string_view word);

// The log's error text of a held instrument: "the --max count was reached", ...; empty for
// hrNone. Kept letter for letter too: shift reports filter on them.
const char *HoldLogText(THoldReason reason);

// Whether the outcome counts as a failed job (not a device that is no instrument).
constexpr bool IsJobFailure(TSlotOutcome outcome) {
    return outcome == TSlotOutcome::soFailed || outcome == TSlotOutcome::soCancelled ||
           outcome == TSlotOutcome::soUnplugged;
}

} // namespace qx715
