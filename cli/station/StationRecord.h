// One finished job of a production station, as its log keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx715::cli {

struct TStationRecord {
    std::string Time;    // ISO 8601 with the offset from UTC: 2026-12-22T14:05:03+01:00
    std::string Station; // --station, may be empty
    std::string Port;    // the path opened
    std::string Adapter; // the by-id name, or on Windows the port's description
    // The instrument's answer to the device test after its tag: the one identity that comes
    // from the instrument itself. Logged as hex.
    std::vector<std::uint8_t> DeviceAnswer;
    std::string Job;  // "update", "download"
    std::string File; // image or file name as given
    std::uint64_t Size = 0;
    std::string Sha256; // 64 hex digits
    std::string Result; // "ok", "failed", "unplugged", "not the instrument", ...
    std::int32_t ErrorCode = 0;
    std::string ErrorText;
    std::int64_t Bytes = 0; // acknowledged by the instrument
    double Seconds = 0;
    std::int32_t Retries = 0;
    std::string Trace; // the job's trace file
};

} // namespace qx715::cli
