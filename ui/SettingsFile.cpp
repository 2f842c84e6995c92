// QX715.ini through minIni, which rewrites only the entries it is asked to.
#include "SettingsFile.h"

#include "IntText.h"

#include <QFile>

#include <minIni.h>

#include <string>

namespace {

const char *const SECTION = "COMMUNICATION";

std::string IniString(const std::string &path, const char *key, const char *defaultValue) {
    char buffer[INI_BUFFERSIZE];
    ini_gets(SECTION, key, defaultValue, buffer, static_cast<int>(sizeof buffer), path.c_str());
    return buffer;
}

std::int32_t IniInt(const std::string &path, const char *key, std::int32_t defaultValue) {
    return qx715::ParseIntText(IniString(path, key, "")).value_or(defaultValue);
}

} // namespace

TCommSettings ReadCommSettings(const QString &iniPath) {
    const std::string path = QFile::encodeName(iniPath).toStdString();
    TCommSettings settings;
    settings.PortName = QString::fromStdString(IniString(path, "PORT", "COM1"));
    settings.BaudRate = IniInt(path, "BAUDRATE", 57600);
    settings.NetHost = QString::fromStdString(IniString(path, "NETHOST", ""));
    settings.NetPort = IniInt(path, "NETPORT", 0);
    return settings;
}

bool WriteCommSettings(const QString &iniPath, const QString &portName, std::int32_t baudRate) {
    const std::string path = QFile::encodeName(iniPath).toStdString();
    const std::string port = portName.toStdString();
    const std::string baud = std::to_string(baudRate);
    // Both are written every time, so an unchanged setting is still stored on a fresh file.
    const bool portOk = ini_puts(SECTION, "PORT", port.c_str(), path.c_str()) != 0;
    const bool baudOk = ini_puts(SECTION, "BAUDRATE", baud.c_str(), path.c_str()) != 0;
    return portOk && baudOk;
}
