// QX715.ini's [COMMUNICATION] section.
#include "ui/SettingsFile.h"

#include "link/protocol/IntText.h"
#include "ui/IniFile.h"

namespace {

// One section name serves reading and writing, so what WriteCommSettings stores is what
// ReadCommSettings looks up at the next start.
const char *const SECTION = "COMMUNICATION";

// Reading with an empty default sends a missing key down the same path as text that is no integer:
// nothing is parsed and defaultValue is returned. The range is not checked here; for the baud
// rate, RefuseUnworkableRate does that before a job.
std::int32_t IniInt(const TIniFile &ini, const char *key, std::int32_t defaultValue) {
    return qx715::ParseIntText(ini.ReadString(SECTION, key, "")).value_or(defaultValue);
}

} // namespace

TCommSettings ReadCommSettings(const QString &iniPath, const QString &defaultPort) {
    const TIniFile ini(iniPath);
    TCommSettings settings;
    settings.PortName =
        QString::fromStdString(ini.ReadString(SECTION, "PORT", defaultPort.toStdString().c_str()));
    settings.BaudRate = IniInt(ini, "BAUDRATE", qx715::DEFAULT_BAUD_RATE);
    settings.NetHost = QString::fromStdString(ini.ReadString(SECTION, "NETHOST", ""));
    settings.NetPort = IniInt(ini, "NETPORT", 0);
    return settings;
}

bool WriteCommSettings(const QString &iniPath, const QString &portName, std::int32_t baudRate) {
    TIniFile ini(iniPath);
    // Both are written every time, so an unchanged setting is still stored on a fresh file.
    return ini.WriteStrings(
        SECTION, {{"PORT", portName.toStdString()}, {"BAUDRATE", std::to_string(baudRate)}});
}
