// Finds instruments: opens a port at 9600 baud, runs the device test once and closes it.
#pragma once

#include "link/engine/JobRequest.h"
#include "link/engine/JobSink.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace qx715 {

enum class TProbeResult {
    prInstrument, // answered with the instrument's tag
    prOther,      // answered, but not with the tag
    prNoAnswer,
    prOpenFailed,
};

struct TProbe {
    std::string Port;
    TProbeResult Result = TProbeResult::prNoAnswer;
    std::string Detail;               // why an open failed, in the system's words
    std::error_code Cause;            // the same as the system's error
    bool NotSerial = false;           // the path leads to a file or a folder
    std::vector<std::uint8_t> Answer; // the device test's answer payload, when one came
};

// The probe job for port: the device test at the opening rate, no trace.
TJobRequest ProbeRequest(const std::string &port);
// What the probe job's end (TJobDone or TJobFailed) says of the device at port, with the
// device test's answer payload when one came.
TProbe ProbeOutcome(const std::string &port, const TJobEvent &end,
                    std::vector<std::uint8_t> answer);

// All ports at once, so a probe costs one response wait whatever the number of ports.
std::vector<TProbe> ProbePorts(const std::vector<std::string> &ports);

// "instrument", "no answer", "answered, not the instrument", "cannot open: ..."
std::string ProbeText(const TProbe &probe);

} // namespace qx715
