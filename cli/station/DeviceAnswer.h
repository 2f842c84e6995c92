// The instrument's own identity: what it answered to the device test after its tag, read back
// from the job's trace (the only place the engine keeps it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx715::cli {

// The payload bytes after the 4-byte tag of the first answer to the device test in the trace
// at path; empty when there is none (no trace, no answer).
std::vector<std::uint8_t> DeviceAnswerFromTrace(const std::string &path);

} // namespace qx715::cli
