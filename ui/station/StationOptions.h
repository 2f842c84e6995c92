// The station window's command line, for a line PC's shortcut:
// qx715-station [--update IMAGE | --download FILE] [--watch FOLDER | --port PORT...]
//               [--baud RATE] [--station NAME] [--log FILE] [--trace DIR] [--image-sha256 HEX]
//               [--start] [--lock]
#pragma once

#include "ui/station/StationChoice.h"

#include <QString>
#include <QStringList>

struct TStationStart {
    TStationChoice Choice;
    bool Start = false; // start watching as soon as the window is up
    bool Lock = false;  // locked; unlocked only with the stored password, if there is one
    bool Help = false;
    bool Version = false;
    QString HelpText;
    QString Problem; // what is wrong with the arguments; empty when nothing is
};

// The arguments (the program's name first) over the saved choice; the paths they give are made
// absolute against startFolder, the folder the program was started in.
TStationStart ParseStationOptions(const QStringList &arguments, const TStationChoice &saved,
                                  const QString &startFolder);

// The start as the program makes it: the choice saved in dataFolder's QX715-station.ini (the
// defaults where it has none), the arguments over it.
TStationStart StationStartIn(const QString &dataFolder, const QStringList &arguments,
                             const QString &startFolder);

// 64 hex digits in lower case, or empty when text is not a SHA-256 (spaces around are dropped).
QString Sha256Text(const QString &text);
