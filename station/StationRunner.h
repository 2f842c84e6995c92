// Runs one job on many ports at once. The production station watches for serial devices, probes
// each one that appears, runs the job on every instrument, logs each result and stops on Ctrl-C
// or --max. A fixed list of ports is a station whose devices are all there from the start: each
// gets its job at once (or, in place of a watched folder, a probe first), and the run ends when
// all have ended.
#pragma once

#include "link/engine/JobRequest.h"
#include "station/EventQueue.h"
#include "station/StationSetup.h"
#include "station/StationView.h"

#include <ostream>

namespace qx715 {

// Runs until a TCancelAsked comes on queue (the running jobs are cancelled and waited for), a
// TStopAsked has come and the running jobs have ended, or --max is met and the last job has
// ended; with StopWaitsForStart, a stop or a cancel waits instead and a TEndAsked ends the run.
// Returns the exit status: 4 (EXIT_LOG_ROWS_LOST) when the log lacks rows, whatever the jobs
// did; else 5 (EXIT_DB_ROWS_UNSENT) when rows the database (--db) never confirmed are left;
// else 0 when --max was met; else that of the first failed job in the order the devices
// appeared; else 0.
int RunStation(TJobRequest request, const TStationSetup &setup, TStationView &view,
               TEventQueue &queue, std::ostream &err);

} // namespace qx715
