// A station made from the operator's choice, the same for the command line and the production
// window: the job's file checked and loaded (with the approved hash when one is named), the
// rate, where the instruments are, the log opened and the trace folder made. Nothing is watched
// or probed yet.
#pragma once

#include "link/engine/JobRequest.h"
#include "station/SetupProblem.h"
#include "station/StationSetup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx715 {

// What the operator chose.
struct TStationOrder {
    std::uint8_t Job = 0; // JOB_UPDATE_PROGRAM or JOB_DOWNLOAD_FILES
    std::string File;     // the program image or the data file, as given
    // The SHA-256 the file must have, as given (either letter case); empty: not checked.
    std::string ApprovedSha256;
    std::string BaudText; // the rate as typed
    // The download's command and base address.
    std::uint32_t DownloadCommand = 0;
    std::uint32_t DownloadBase = 0;
    // Where the instruments are: every port that appears in the watched folder, or Targets.
    bool Watch = true;
    std::vector<TStationTarget> Targets;
    bool ProbeTargets = false; // see TStationSetup
    bool SerialTargets = true; // some target is a serial port: the rate is held to its rule
    std::string WatchFolder;   // empty: the system's
    std::string Log;           // .csv, .jsonl or .ndjson; empty: no log
    std::string Station;
    std::string TraceFolder; // empty: the current folder
    int Max = 0;
    bool IdleProbe = false;
    std::vector<std::string> RetryBase;
};

struct TStationPlan {
    TJobRequest Request;
    TStationSetup Setup;
};

// The lowercase hex of an approved hash as given; nothing when it is not 64 hex digits.
std::optional<std::string> ApprovedHashOf(const std::string &given);

// The job: the file's checks (a regular file, small enough; a program image's size, length
// field and word sum; a data file that is not empty), the approved hash, the rate. Fills the
// request and the setup's job, file and rate fields.
std::optional<TSetupProblem> PlanStationJob(const TStationOrder &order, TStationPlan &plan);

// Where: the targets or the watched folder, the trace folder made and written to when the jobs'
// traces go there, last the log opened (or created with its header). Fills the rest of the
// setup.
std::optional<TSetupProblem> PlanStationPlaces(const TStationOrder &order, TStationPlan &plan);

// Both, in that order.
std::optional<TSetupProblem> PlanStation(const TStationOrder &order, TStationPlan &plan);

} // namespace qx715
