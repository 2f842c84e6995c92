// The station's rules as a state machine: which device that appears gets a probe, a job or a
// hold, what a pull, a re-plug, a cancel or a stop does, when a row goes to the log, and when
// the station is done. No threads, clock or I/O: the runner tells it what happened and when,
// and carries out the actions it returns, in their order, and wakes it when NextWake says.
#pragma once

#include "link/engine/JobSink.h"
#include "station/rules/OpenRetry.h"
#include "station/rules/PortRow.h"
#include "station/rules/StationClock.h"
#include "station/rules/StationEvents.h"
#include "station/rules/StationSlot.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace qx715 {

struct TStationRules {
    int Max = 0; // no new job once this many succeeded or run; 0: no limit
    // A device that appears is probed before its job; a fixed list of ports runs the job at once.
    bool ProbeFirst = true;
    // The run ends once every device that appeared has its result (a fixed list of ports).
    bool EndWhenAllOver = false;
    // Ports whose device has its result are probed every IdleProbeGap; an instrument that
    // answers after a probe found none is a new one.
    bool IdleProbe = false;
    std::chrono::milliseconds IdleProbeGap{2000};
    // The window's: a stop or a cancel pauses the station until a start or its end (EndAsked);
    // meanwhile devices are still followed and probed, so that a re-plug during the pause is a
    // new device. Otherwise (the terminal) the station ends once nothing runs.
    bool StopWaitsForStart = false;
    // A port just plugged that refuses to open is tried again by this rule.
    TOpenRetryRule OpenRetry;
};

// Try to open the slot's port (Idle: for a probe of a slot that already has its result) and
// tell the machine how it went (OpenTried). Attempt counts from 1; a retry is due at Due.
struct TOpenAction {
    std::size_t Index = 0;
    std::string Path;
    bool Idle = false;
    int Attempt = 1;
    TClock::time_point Due{};
};
// The slot's port opened: run the device test on it.
struct TProbeAction {
    std::size_t Index = 0;
    std::string Path;
    bool Idle = false;
};
// Start the job on the slot's port; the slot is running from now on.
struct TStartAction {
    std::size_t Index = 0;
};
struct TCancelAction {
    std::size_t Index = 0;
};
// The slot's row goes to the log (once for every slot).
struct TLogAction {
    std::size_t Index = 0;
};
enum class TShowKind {
    skAppeared,
    skGone,
    skStarted,
    skProgress,
    skRetry,   // Event: the TJobRetry
    skWarning, // Event: the TJobWarning or TJobTraceNotSaved
    skEnded,   // the slot has its result
};
struct TShowAction {
    TShowKind Kind = TShowKind::skAppeared;
    std::size_t Index = 0;
    TJobEvent Event;
};
using TStationAction =
    std::variant<TOpenAction, TProbeAction, TStartAction, TCancelAction, TLogAction, TShowAction>;
using TStationActions = std::vector<TStationAction>;

class TStationMachine {
public:
    TStationMachine(TStationRules rules, TClock::time_point begin);

    TStationActions Appeared(const TPortAppeared &event);
    TStationActions Gone(const TPortGone &event);
    // The loop's try at a port an open action named: a refusal that may pass is tried again
    // (a retry open action once it is due), unless the station is ending or the probe is an
    // idle one, for which a refusal is silence; a lasting one ends the probe as refused.
    TStationActions OpenTried(const TOpenTried &event);
    TStationActions Probed(const TProbed &event);
    // A running job's event, its end included; endedRow is the row its end made (the runner's
    // EndRow, which looks at the port), read for the ends only.
    TStationActions JobEvent(const TPortJobEvent &event, const TPortRow &endedRow = {});
    // Both stop new jobs; the cancel also cancels the running ones.
    TStationActions CancelAsked();
    TStationActions StopAsked();
    // After a stop (StopWaitsForStart only): the instruments that waited for the start get their
    // jobs; a device that has its result and stayed plugged in is left alone.
    TStationActions StartAsked();
    // The station ends once nothing runs; no start comes any more.
    TStationActions EndAsked();
    // Time passes: the opens tried again that are due (all of them once ending: they end as
    // refused), then the idle probes that are due.
    TStationActions Tick(TClock::time_point now);
    // The rows the log has not taken yet, after each row and each try again (the log's writer
    // counts them; only whether there are any matters here); once none are kept, the
    // instruments held for the log start.
    TStationActions LogKept(std::size_t rows);
    // The station stops: the rows of the instruments that got no job.
    TStationActions Finishing();

    // The runner names the started job's trace.
    void SetTrace(std::size_t index, const std::string &tracePath);

    bool Finished() const;
    // Something is under way: a probe or a job.
    bool Busy() const { return !FProbing.empty() || !FRunning.empty(); }
    // The slot's probe has not opened its port yet.
    bool Opening(std::size_t index) const { return FOpening.count(index) > 0; }
    // When the next idle probes are due; max() when none will be.
    TClock::time_point NextIdleProbe() const;
    // When the loop must call Tick next, at the latest, seen at now: the first open tried again
    // or the next idle probes; max() when nothing is due.
    TClock::time_point NextWake(TClock::time_point now) const;
    bool LogKeeps() const { return FLogKeeps; }
    // Ending (cancelled, stopped or finishing, with no start to come): no job starts any more,
    // refused opens are not tried again.
    bool Stopping() const { return FStopping && !Paused(); }
    // Stopped and waiting for a start (StopWaitsForStart): jobs may still be ending.
    bool Paused() const { return FStopping && FRules.StopWaitsForStart && !FEnding; }
    // Paused, and no job runs any more: a start may come.
    bool Stopped() const { return Paused() && FRunning.empty(); }
    const std::deque<TStationSlot> &Slots() const { return FSlots; }
    // The tally the machine knows of (not the log's or the database's rows).
    TStationTally Tally(TClock::time_point now) const;
    // The exit status: the record's first, then --max met, then the first failed job in the
    // order the devices appeared.
    int ExitStatus() const;
    // The slots of the ports whose last device's job failed (or whose port would not open), in
    // the order the ports first appeared: what a retry needs.
    std::vector<std::size_t> RetrySlots() const;

private:
    TStationSlot &NewSlot(const TPortAppeared &event, TStationActions &actions);
    void GoneNow(const std::string &name, TStationActions &actions);
    void IdleProbed(const TProbed &event, TStationActions &actions);
    // The probe begins with an open of the slot's port.
    void Probe(TStationSlot &slot, TClock::time_point since, bool idle, TStationActions &actions);
    void Open(std::size_t index, TStationActions &actions);
    // The job on path has ended: the device that appeared there meanwhile is probed now.
    void PortFreed(const std::string &path, TStationActions &actions);
    void StartOrHold(TStationSlot &slot, TClock::time_point at, TStationActions &actions);
    void StartHeld(TStationActions &actions);
    void Ended(TStationSlot &slot, TStationActions &actions);
    bool MayStart() const;
    // Devices that appear are probed (while the station runs, or waits for a start).
    bool Probes() const { return !FStopping || Paused(); }

    TStationRules FRules;
    TClock::time_point FBegin;
    std::deque<TStationSlot> FSlots;             // every device that appeared, in order
    std::map<std::string, std::size_t> FPresent; // adapter name -> its slot while plugged in
    std::set<std::size_t> FProbing;              // the opening ones too
    // A probe's opening phase: the ports not opened yet.
    struct TOpening {
        TClock::time_point Since{}; // the port appeared (or its idle probe began)
        bool Idle = false;
        int Attempts = 0;         // tries the loop told of
        bool Asked = false;       // an open action waits for its OpenTried
        TClock::time_point Due{}; // the next try
    };
    std::map<std::size_t, TOpening> FOpening;
    std::set<std::size_t> FRunning;
    bool FStopping = false;
    bool FEnding = false;   // no start comes any more
    bool FLogKeeps = false; // the log holds rows back
    TClock::time_point FNextIdleProbe{};
    TClock::time_point FNow{}; // the latest time told
};

} // namespace qx715
