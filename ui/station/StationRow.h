// One instrument's row and the station's tally as the window shows them: plain copies made on the
// station's thread, handed to the GUI thread.
#pragma once

#include "station/rules/StationOutcome.h"

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <system_error>

struct TStationRow {
    std::size_t Index = 0; // the order of appearance, from 0
    QString Adapter;       // as it came from the system: show it through DisplayName
    QString Path;
    bool Probing = true; // the device test runs (Outcome soPending); else the job does
    qx715::TSlotOutcome Outcome = qx715::TSlotOutcome::soPending;
    qx715::THoldReason Hold = qx715::THoldReason::hrNone; // soNotStarted
    std::int64_t Done = 0;                                // of the current transfer
    std::int64_t Total = 0;
    double Rate = 0; // bytes per second since the job started
    int Retries = 0; // attempts after a time-out or a bad answer
    int Resends = 0; // blocks sent again on purpose, for an instrument whose answers name none
    std::int32_t ErrorCode = 0;
    QString ErrorText;       // the engine's words, or why the port would not open (a tooltip's)
    std::error_code Cause;   // the system's error underneath, when there was one
    bool FileFailed = false; // soFailed: the job's file could not be read (Cause: why)
    bool NotSerial = false;  // soCannotOpen: the path leads to a file or a folder
    // soFailed: the port would not take the job's rate, RefusedBaud; 0 otherwise.
    std::int32_t RefusedBaud = 0;
    QString TracePath; // the job's trace; empty when it has none
};

struct TStationCount {
    int Done = 0;
    int Failed = 0;
    int NotInstrument = 0;
    int Running = 0;     // probing or running a job
    int Jobs = 0;        // running a job
    double PerHour = -1; // -1 in the first minute
    std::size_t LogKept = 0;
    int Attached = 0;         // instruments still plugged in that a new run would flash again
    QString MissingFolder;    // the watched folder while it is not there
    std::size_t DbUnsent = 0; // rows of the log the line's database has not confirmed

    bool operator==(const TStationCount &) const = default;
};

Q_DECLARE_METATYPE(TStationRow)
Q_DECLARE_METATYPE(TStationCount)
