// Finds instruments: opens a port at 9600 baud, runs the device test once and closes it.
#pragma once

#include "link/engine/JobRequest.h"
#include "link/engine/JobSink.h"
#include "station/rules/ProbeResult.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace qx715 {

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
