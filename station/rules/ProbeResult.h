// What a probe found at a port: the instrument, another device, silence or a port that would
// not open, with the device's own words.
#pragma once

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

// The instrument's own part of a device test answer: the bytes after the instrument's tag, or,
// from a device with another tag, the whole answer (which is what tells what that device is).
std::vector<std::uint8_t> DeviceIdentity(const std::vector<std::uint8_t> &answer);

} // namespace qx715
