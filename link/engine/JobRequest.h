// What a job is to do: everything the engine reads for it, handed over whole at StartJob.
#pragma once

#include "link/engine/JobSink.h"
#include "link/protocol/SharedBytes.h"
#include "link/transport/LinkSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

// One file of a download, as the engine's four parallel lists hold it.
struct TDownloadEntry {
    std::string FileName; // UTF-8 path
    std::string Caption;  // shown as "DOWNLOAD caption"; "-" passes the entry over
    std::string Command;  // frame command number as an integer text ("$30")
    std::string Base;     // base address as an integer text ("0")
    // True: Bytes are the file as it was read when the job was planned, and the job sends them
    // instead of reading the file again, so what a log says of the file (its size and hash) is
    // what the instrument received, even if the file is replaced while a line runs.
    bool Held = false;
    TSharedBytes Bytes{};
};

struct TJobRequest {
    // JOB_UPDATE_PROGRAM, JOB_DOWNLOAD_FILES or JOB_PROBE_DEVICE.
    std::uint8_t Job = 0;
    // The update's program image; copies of the request share it.
    TSharedBytes Image;
    // The download's files, in the order they are sent.
    std::vector<TDownloadEntry> Entries;
    // Port, rate and UDP peer for this job.
    TLinkSettings Settings;
    // The job's byte trace: written to "<TracePath>.<process id>.part" as the job runs, put in
    // place at its end ("debug.log" in the program folder for the window).
    std::string TracePath = "debug.log";
    // False: no trace at all, neither kept nor written (the probe, the bench's trace-free run).
    bool TraceOn = true;
};

} // namespace qx715
