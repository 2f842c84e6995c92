// The station window's command line, for a line PC's shortcut:
// qx715-station [--update IMAGE | --download FILE] [--watch FOLDER | --port PORT...]
//               [--baud RATE] [--station NAME] [--log FILE] [--trace DIR] [--start] [--lock]
#pragma once

#include "ui/station/StationChoice.h"

#include <QString>
#include <QStringList>

struct TStationStart {
    TStationChoice Choice;
    bool Start = false; // start watching as soon as the window is up
    bool Lock = false;  // locked, and no unlocking in this run
    bool Help = false;
    QString HelpText;
    QString Problem; // what is wrong with the arguments; empty when nothing is
};

// The arguments (the program's name first) over the saved choice.
TStationStart ParseStationOptions(const QStringList &arguments, const TStationChoice &saved);
