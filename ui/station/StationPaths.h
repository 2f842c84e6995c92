// The station's paths mean the same wherever the window starts: a path from the command line or
// typed into a field is made absolute against the start folder at once, and only absolute paths
// are kept. A relative one can still come from an ini written by hand or by an older version;
// the station will not start on it.
#pragma once

#include "ui/station/StationChoice.h"

#include <QString>

// The path made absolute against folder, cleaned, with the system's separators (\ on Windows,
// as its operators write paths and the command line logs them); empty stays empty.
QString AbsoluteIn(const QString &path, const QString &folder);

// The choice's file, log, trace and watched folders made absolute against folder.
TStationChoice ChoiceAbsoluteIn(TStationChoice choice, const QString &folder);

// The operator's message naming the first setting whose path is relative (an empty trace folder
// among them: it means the start folder); empty when none is.
QString RelativePathProblem(const TStationChoice &choice);
