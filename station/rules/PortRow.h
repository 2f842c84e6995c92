// The state of one port's job, as every view shows it and the station log keeps it.
#pragma once

#include "link/protocol/CommExceptions.h"
#include "station/rules/StationClock.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace qx715 {

enum class TRowState { rsWaiting, rsRunning, rsDone, rsFailed };

struct TPortRow {
    std::string Label;      // the port as typed
    std::string TracePath;  // where the job's trace goes
    std::string TraceError; // why it was not saved there; empty once it was (or while it runs)
    TRowState State = TRowState::rsWaiting;
    std::int64_t Done = 0; // of the current transfer
    std::int64_t Total = 0;
    std::int64_t BytesSent = 0; // over the whole job
    TClock::time_point Started{};
    TClock::time_point Ended{};
    int Retries = 0; // attempts after a time-out or a bad answer
    int Resends = 0; // requests sent again on purpose, an answer being unclear (TJobRetry)
    std::int32_t Result = 0;
    std::int32_t Code = 0;
    std::string ErrorText;
    TCauseKind CauseKind = TCauseKind::ckNone; // what failed underneath, if the system did
    std::error_code Cause;  // the system's error underneath the failure, when there was one
    bool NotSerial = false; // ERR_OPEN_PORT: the path leads to a file or a folder
    std::string Hint;       // what to check or do about the failure, in plain words
    std::string Status;     // last status text ("DOWNLOAD lines.bin")
    int ExitStatus = 0;
    bool SawFile = false;         // a download entry went out whole
    std::int32_t JobBaud = 0;     // the rate the job asked for
    bool RateChangeSent = false;  // the instrument may have moved to the job's rate
    bool RateChangeAcked = false; // it said it did
    bool RateRefused = false;     // the port would not take the job's rate: a retry fails alike
    std::vector<std::uint8_t> DeviceAnswer; // the device test's answer payload, when one came

    bool IsOver() const { return State == TRowState::rsDone || State == TRowState::rsFailed; }
    // The trace this job saved, for the records; empty when it saved none.
    std::string SavedTrace() const { return TraceError.empty() ? TracePath : std::string(); }
    double Seconds(TClock::time_point now) const;
    // Bytes per second since the job started; 0 before any progress.
    double Rate(TClock::time_point now) const;
};

} // namespace qx715
