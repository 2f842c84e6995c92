// What a device says it is: its answer to the device test, as the station log keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

// The instrument's own part of a device test answer: the bytes after the instrument's tag, or,
// from a device with another tag, the whole answer (which is what tells what that device is).
std::vector<std::uint8_t> DeviceIdentity(const std::vector<std::uint8_t> &answer);

// The answer for a person: "it answered the device test with "ABC" (41 42 43)", its first
// bytes only when long; names from outside are made printable.
std::string DeviceAnswerText(const std::vector<std::uint8_t> &answer);

} // namespace qx715
