// The station's last settings in QX715-station.ini in the window's data folder, section
// [STATION]; other sections and bytes of the file stay as they are.
#pragma once

#include "ui/station/StationChoice.h"

#include <QString>

inline constexpr const char *STATION_INI_FILE = "QX715-station.ini";

// What a first run starts from: the jobs' traces in the data folder's "traces" (ending with "/").
TStationChoice StationDefaults(const QString &dataFolder);
// The choice kept in the file, each setting missing from it taken from defaults.
TStationChoice ReadStationSettings(const QString &iniPath, const TStationChoice &defaults);
// False when the file could not be written; it is then as it was.
bool WriteStationSettings(const QString &iniPath, const TStationChoice &choice);

// The unlocking password's entry (see StationPassword.h); empty when none is set.
QString ReadStationPassword(const QString &iniPath);
// False when the file could not be written.
bool WriteStationPassword(const QString &iniPath, const QString &entry);
