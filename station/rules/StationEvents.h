// What the engines' worker threads, the port watcher, the probes and the signal watcher tell
// the station's rules (through one queue, see EventQueue.h), and what the loop tells them of
// its own tries. Every kind is its own type: a field means the same whatever else came.
#pragma once

#include "link/engine/JobSink.h"
#include "station/rules/ProbeResult.h"
#include "station/rules/StationClock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

namespace qx715 {

// An engine's event about the job on port (or station slot) Index.
struct TPortJobEvent {
    std::size_t Index = 0;
    TJobEvent Event;
    TClock::time_point At = TClock::now();
};
// Ctrl-C, or the window closed or stopped with a cancel: the running jobs are cancelled.
// Stop: the window's count of its stops, told back once the station has stopped.
struct TCancelAsked {
    unsigned Stop = 0;
};
// The terminal closed, or the window's stop: no job starts any more, the running ones end as
// they would, then the station stops (the window's: waits for a start or its end).
struct TStopAsked {
    unsigned Stop = 0;
};
// The window's start after its stop, with nothing changed: the station goes on.
struct TStartAsked {};
// The window closes, or starts a new run: the stopped station ends.
struct TEndAsked {};
// The terminal changed its size: the view is drawn anew.
struct TResized {};
// The port watcher's: an adapter's entry (Name) came, with the path to open and what it leads
// to (the link's target, or the registry's device name). Target: its place in a fixed list of
// ports; none for a watched folder's.
struct TPortAppeared {
    std::string Name;
    std::string Path;
    std::string Device;
    TClock::time_point At = TClock::now();
    std::optional<std::size_t> Target;
};
struct TPortGone {
    std::string Name;
};
// A probe of station slot Index has ended. Idle: it tested a slot that already had its result.
struct TProbed {
    std::size_t Index = 0;
    bool Idle = false;
    TProbe Probe;
};

// The loop's try at opening the port of station slot Index, at At: Error is the system's
// refusal; NotSerial, that the port opened but leads to a file or a folder; Detail, why it
// cannot be probed, in the system's words.
struct TOpenTried {
    std::size_t Index = 0;
    TClock::time_point At{};
    std::error_code Error;
    bool NotSerial = false;
    std::string Detail;
};

using TStationEvent = std::variant<TPortJobEvent, TCancelAsked, TStopAsked, TStartAsked, TEndAsked,
                                   TResized, TPortAppeared, TPortGone, TProbed>;

} // namespace qx715
