// What a device says it is: its answer to the device test, as the station log keeps it.
#pragma once

#include "station/rules/ProbeResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

// The answer for a person: "it answered the device test with "ABC" (41 42 43)", its first
// bytes only when long; names from outside are made printable.
std::string DeviceAnswerText(const std::vector<std::uint8_t> &answer);

} // namespace qx715
