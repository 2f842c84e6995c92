// The station's settings file.
#include "ui/station/StationSettings.h"

#include "station/record/ConnectionText.h"
#include "ui/IniFile.h"
#include "ui/station/StationOptions.h"

#include <QDir>

#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps a station choice in one ini section and reads it back, one key per setting. The reader and
// the writer share the section, the key names and words such as "watch" and "update", so a
// spelling has to change on both sides together. Reading starts from a copy of the defaults and
// replaces settings one by one; writing hands over the whole choice in a single call. The fixed
// ports are a counted list, PORTCOUNT and then PORT1 onwards.
const char *const SECTION = "STATION";

// A line end in a value would start a key of its own in the file.
std::string Value(const QString &text) {
    QString line = text;
    line.remove('\r').remove('\n');
    return line.toStdString();
}

QString Read(const TIniFile &ini, const char *key, const QString &defaultValue) {
    return QString::fromStdString(ini.ReadString(SECTION, key, defaultValue.toStdString().c_str()));
}

// A path written by hand or by an older version with "/" is shown and logged as the others.
QString ReadPath(const TIniFile &ini, const char *key, const QString &defaultValue) {
    return QDir::toNativeSeparators(Read(ini, key, defaultValue));
}

} // namespace

TStationChoice StationDefaults(const QString &dataFolder) {
    TStationChoice choice;
    choice.Trace = QDir::toNativeSeparators(dataFolder + "traces");
    return choice;
}

TStationChoice ReadStationSettings(const QString &iniPath, const TStationChoice &defaults) {
    const TIniFile ini(iniPath);
    TStationChoice choice = defaults;
    const QString job = Read(ini, "JOB", "");
    if (job == "update")
        choice.Job = TStationJob::sjUpdate;
    else if (job == "download")
        choice.Job = TStationJob::sjDownload;
    choice.File = ReadPath(ini, "FILE", defaults.File);
    choice.BaudText = Read(ini, "BAUDRATE", defaults.BaudText);
    choice.Station = Read(ini, "STATION", defaults.Station);
    choice.Log = ReadPath(ini, "LOG", defaults.Log);
    choice.Db = Read(ini, "DB", defaults.Db);
    choice.Trace = ReadPath(ini, "TRACE", defaults.Trace);
    const QString ports = Read(ini, "PORTS", "");
    if (ports == "watch")
        choice.Ports = TStationPorts::spWatched;
    else if (ports == "fixed")
        choice.Ports = TStationPorts::spFixed;
    choice.WatchFolder = ReadPath(ini, "WATCH", defaults.WatchFolder);
    // A hash edited by hand into something else approves nothing: no file would match it.
    const QString approved = Read(ini, "IMAGESHA256", defaults.ApprovedSha256).trimmed();
    choice.ApprovedSha256 = Sha256Text(approved).isEmpty() ? approved : Sha256Text(approved);
    // One key per port: a port's name may hold any separator.
    bool counted = false;
    const int count = Read(ini, "PORTCOUNT", "").toInt(&counted);
    if (counted) {
        choice.FixedPorts.clear();
        for (int i = 1; i <= count && i <= 256; ++i) {
            const QString port = Read(ini, ("PORT" + std::to_string(i)).c_str(), "");
            if (!port.isEmpty())
                choice.FixedPorts << port;
        }
    }
    return choice;
}

bool WriteStationSettings(const QString &iniPath, const TStationChoice &choice) {
    const TIniFile before(iniPath);
    std::vector<std::pair<std::string, std::string>> entries = {
        {"JOB", choice.Job == TStationJob::sjUpdate ? "update" : "download"},
        {"FILE", Value(choice.File)},
        {"BAUDRATE", Value(choice.BaudText)},
        {"STATION", Value(choice.Station)},
        {"LOG", Value(choice.Log)},
        // A password is never written here: a DSN or the system's login holds it.
        {"DB", qx715::ConnectionWithoutSecrets(Value(choice.Db))},
        {"TRACE", Value(choice.Trace)},
        {"PORTS", choice.Ports == TStationPorts::spWatched ? "watch" : "fixed"},
        {"WATCH", Value(choice.WatchFolder)},
        {"IMAGESHA256", Value(choice.ApprovedSha256)},
        {"PORTCOUNT", std::to_string(choice.FixedPorts.size())},
    };
    for (qsizetype i = 0; i < choice.FixedPorts.size(); ++i)
        entries.emplace_back("PORT" + std::to_string(i + 1), Value(choice.FixedPorts[i]));
    // Ports of a longer list before stay behind as empty keys, which the count leaves unread.
    const int earlier =
        QString::fromStdString(before.ReadString(SECTION, "PORTCOUNT", "0")).toInt();
    for (int i = static_cast<int>(choice.FixedPorts.size()) + 1; i <= earlier && i <= 256; ++i)
        entries.emplace_back("PORT" + std::to_string(i), "");
    TIniFile ini(iniPath);
    return ini.WriteStrings(SECTION, entries);
}

QString ReadStationPassword(const QString &iniPath) {
    return Read(TIniFile(iniPath), "PASSWORD", "");
}

bool WriteStationPassword(const QString &iniPath, const QString &entry) {
    TIniFile ini(iniPath);
    return ini.WriteStrings(SECTION, {{"PASSWORD", Value(entry)}});
}
