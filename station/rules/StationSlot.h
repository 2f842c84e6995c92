// One device that appeared at the station, from its probe to its job's end, and the tally of
// all of them, as the station's views show them.
#pragma once

#include "station/rules/PortRow.h"
#include "station/rules/StationOutcome.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qx715 {

enum class TSlotState {
    ssProbing,       // the device test without programming mode
    ssRunning,       // its job
    ssDone,          // the job succeeded
    ssFailed,        // the job failed
    ssUnplugged,     // gone before its job ended
    ssNotInstrument, // answered the device test without the instrument's tag
    ssNoAnswer,      // no answer to the device test at 9600 baud
    ssOpenFailed,    // the port would not open
    ssHeld,          // no job started: Hold says why (the --max count, ...)
};

struct TStationSlot {
    std::size_t Index = 0;
    std::string Adapter; // the entry's name: the by-id link, or "COM3"
    std::string Path;    // what is opened
    std::string Device;  // what it leads to: the link's target, or the registry's device name
    TSlotState State = TSlotState::ssProbing;
    bool Present = true;     // still plugged in
    bool Cancelled = false;  // by the operator (Ctrl-C)
    bool WentSilent = false; // --watch-idle: a probe since its result found no instrument
    // Appeared while the job of the device before it on the same port was still ending: its
    // probe waits for that job, so that two engines never share a port.
    bool AwaitsPort = false;
    TPortRow Row;              // the job's progress and end; Label is the adapter
    std::string Detail;        // why the port would not open, in the system's words
    std::error_code OpenCause; // the same as the system's error; empty for NotSerial
    bool NotSerial = false;    // the path leads to a file or a folder, not a serial port
    THoldReason Hold = THoldReason::hrNone; // ssHeld: why
    bool Logged = false; // its row has gone to the log (or waits there to be written)
    std::vector<std::uint8_t> DeviceAnswer;
    // Its port's place in a fixed list of ports (how it is reached, where its trace goes, how a
    // retry names it); none for a watched folder's.
    std::optional<std::size_t> Target;

    bool IsOver() const { return State != TSlotState::ssProbing && State != TSlotState::ssRunning; }
    TSlotOutcome Outcome() const;
    // Whether the slot counts as a failed job (not a device that is no instrument).
    bool JobFailed() const { return IsJobFailure(Outcome()); }
};

// The slot's result in words: "ok", "FAILED (exit 12)", "unplugged", "not the instrument",
// "no answer (not the instrument, or still at another rate)", ...
std::string SlotResultText(const TStationSlot &slot);
// The result in the fewest words, for narrow rows: "ok", "failed -2", "not instrument",
// "no answer", ...; empty while the slot has none.
std::string SlotShortResult(const TStationSlot &slot);

struct TStationTally {
    int Done = 0;
    int Failed = 0;
    int NotInstrument = 0; // and devices that did not answer
    int Running = 0;       // probing or running
    int Jobs = 0;          // of those, running a job: what a stop waits for or a cancel ends
    // Instruments still plugged in that had their job or wait for one: what a new run would
    // flash again.
    int Attached = 0;
    double PerHour = -1;     // jobs done per hour since the station started; -1 in its first minute
    std::size_t LogKept = 0; // rows the log could not take yet
    std::string MissingFolder; // the watched folder while it is not there; empty once it is
    std::size_t DbUnsent = 0;  // rows of the log the database has not confirmed yet
};

// The rows of the jobs that ran and ended, in slot order: what the summary table lists.
std::vector<TPortRow> FinishedJobRows(const std::vector<const TStationSlot *> &slots);

// "done 3  failed 1  not the instrument 1  running 2  412/h" ("-/h" in the first minute), and
// "  日志/log: N rows not written" while the log cannot take its rows
std::string TallyText(const TStationTally &tally);

} // namespace qx715
