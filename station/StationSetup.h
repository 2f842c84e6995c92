// What a station run is given: its ports or watched folder, its job's file, its log and its
// limits, as the command line and the window set it up.
#pragma once

#include "link/transport/LinkSettings.h"
#include "link/transport/PortWatch.h"
#include "station/record/StationLog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx715 {

// A port of a fixed list: what it is called (as typed), how it is reached, where its job's
// trace goes.
struct TStationTarget {
    std::string Label;
    TLinkSettings Link;
    std::string TracePath;
};

// The option that names the target again on the command line.
inline const char *RetryOptionOf(const TStationTarget &target) {
    return target.Link.IsUdp() ? "--udp" : "--port";
}

struct TStationSetup {
    // Ports given instead of a watched folder. Probed: each is probed first (and, with
    // IdleProbe, again and again), as a watched folder's devices are; otherwise each gets its
    // job at once and the run ends once all have ended.
    std::vector<TStationTarget> Targets;
    bool ProbeTargets = false;
    std::string Folder; // watched (Windows: unused, the registry's list is)
    // Makes what reports the watched ports; empty: the system's (TPortWatch of Folder).
    std::function<std::unique_ptr<TPortWatcher>()> Watcher;
    std::string TraceFolder; // each job's trace, named after its adapter and start
    std::string Station;     // --station, for the log
    std::optional<TStationLog> Log;
    // --db: the line's database (an ODBC connection string or a DSN's name) that every row of
    // the CSV log goes to as well; empty: none.
    std::string Db;
    int Max = 0; // no new job once this many succeeded or run; 0: no limit
    // --watch-idle: ports whose device has its result are probed every IdleProbeGap; an
    // instrument that answers after a probe found none is a new one.
    bool IdleProbe = false;
    std::chrono::milliseconds IdleProbeGap{2000};
    std::string JobName;  // "update", "download"
    std::string FileName; // the image or data file as given
    std::uint64_t FileSize = 0;
    std::string FileSha256;
    // The SHA-256 the image (or data file) had to have: 64 lowercase hex digits, empty when none
    // was named. PlanStation refuses a file whose hash differs; the window's locked field and
    // its ini key (and --image-sha256 on the command line) fill TStationOrder::ApprovedSha256,
    // which lands here, so a view or the log can say the file was the approved one.
    std::string ApprovedSha256;
    std::int32_t BaudRate = 0;
    // The command that runs the job, without its ports, for the retry line.
    std::vector<std::string> RetryBase;
    // The window's: a stop waits for a start (TStartAsked) or the end (TEndAsked).
    bool StopWaitsForStart = false;
    // Not empty: this run follows another of the same window with other settings; the log gets
    // a row that says so (and why) before the run's first.
    std::string NewRunWhy;
};

} // namespace qx715
