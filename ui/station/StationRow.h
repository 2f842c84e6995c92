// One instrument's row and the station's tally as the window shows them: plain copies made on the
// station's thread, handed to the GUI thread.
#pragma once

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>

// The log's result words, and the two states before one.
enum class TRowOutcome {
    roProbing,
    roRunning,
    roDone,
    roFailed,
    roCancelled,
    roUnplugged,
    roNotInstrument,
    roNoAnswer,
    roOpenFailed,
    roNotStarted,
};

// Why an instrument got no job.
enum class THoldReason { hrNone, hrMaxCount, hrLogFailing, hrStopping };

struct TStationRow {
    std::size_t Index = 0; // the order of appearance, from 0
    QString Adapter;       // as it came from the system: show it through DisplayName
    QString Path;
    TRowOutcome Outcome = TRowOutcome::roProbing;
    std::int64_t Done = 0; // of the current transfer
    std::int64_t Total = 0;
    double Rate = 0; // bytes per second since the job started
    int Retries = 0;
    std::int32_t ErrorCode = 0;
    QString ErrorText;                      // the engine's words, or why the port would not open
    THoldReason Hold = THoldReason::hrNone; // roNotStarted
    QString TracePath;                      // the job's trace; empty when it has none
};

struct TStationCount {
    int Done = 0;
    int Failed = 0;
    int NotInstrument = 0;
    int Running = 0;
    double PerHour = -1; // -1 in the first minute
    std::size_t LogKept = 0;
    int Attached = 0; // instruments still plugged in that a new run would flash again

    bool operator==(const TStationCount &) const = default;
};

Q_DECLARE_METATYPE(TStationRow)
Q_DECLARE_METATYPE(TStationCount)
