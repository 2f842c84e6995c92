// What makes one run of the station window: the operator's choice and the content of its file.
// A start after a stop goes on with the same run when nothing of it changed; otherwise a new run
// begins, and these say what changed, to the operator and to the log.
#pragma once

#include "ui/station/StationChoice.h"

#include <QString>

struct TStationRunKey {
    TStationChoice Choice;
    QString Sha256; // of the file the run sends

    bool operator==(const TStationRunKey &) const = default;
};

// What changed between two runs' keys, one bit each.
enum TRunChange : unsigned {
    rcNone = 0,
    rcJob = 1,         // update or download
    rcFile = 2,        // another file named
    rcFileContent = 4, // the same name, other bytes (replaced in its folder)
    rcRate = 8,
    rcPorts = 16,  // the watched folder, or the list of fixed ports
    rcRecord = 32, // the log, the station's name or the trace folder
};
unsigned RunChanges(const TStationRunKey &before, const TStationRunKey &now);

// For the log's row that opens the new run: "the file's content and the rate changed".
std::string RunChangeLogText(unsigned changes);
// For the operator: "程序文件的内容、波特率已更改".
QString RunChangeText(unsigned changes, bool update);
// Asked before a new run flashes the instruments still attached.
QString NewRunQuestion(unsigned changes, bool update, int attached);
// The note that opens the new run's lines.
QString NewRunNote(unsigned changes, bool update, int run);
