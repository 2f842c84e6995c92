// What a device says it is: its answer to the device test, as the station log keeps it.
#pragma once

#include <cstdint>
#include <vector>

namespace qx715 {

// The instrument's own part of a device test answer: the bytes after the instrument's tag, or,
// from a device with another tag, the whole answer (which is what tells what that device is).
std::vector<std::uint8_t> DeviceIdentity(const std::vector<std::uint8_t> &answer);

} // namespace qx715
