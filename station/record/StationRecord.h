// One device at a production station, as its log keeps it: a finished job, or why none ran.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

// The result of the row, without a port or an adapter, that opens a new run of a window whose
// settings changed after a stop: the rows after it were made with its job and file.
inline const char *const NEW_RUN_RESULT = "new run";

struct TStationRecord {
    std::string Time;      // ISO 8601 with the offset from UTC: 2026-12-22T14:05:03+01:00
    std::string LocalTime; // the same moment as a spreadsheet reads a date: 2026-12-22 14:05:03
    std::string Station;   // --station, may be empty
    std::string Port;      // the path opened
    std::string Adapter;   // the by-id name, or on Windows the port's description
    // The device's answer to the device test: after the tag for the instrument, whole for a
    // device with another tag. The one identity that comes from the device itself; logged as hex.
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
    std::string Trace;      // the job's trace file, only when the job saved it
    std::string TraceError; // why the job's trace was not saved
    // Requests sent again on purpose (an answer that names no request), apart from Retries.
    std::int32_t Resends = 0;
    std::string Id; // station/run/sequence: the row's one name, in the log and the table
};

} // namespace qx715
