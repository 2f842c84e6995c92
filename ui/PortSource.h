// Where the port list comes from: the system's serial ports, or a test's own list.
#pragma once

#include <QStringList>

class TPortSource {
public:
    virtual ~TPortSource() = default;
    // The names under which the link opens the ports, in the system's order.
    virtual QStringList PortNames() = 0;
};

// Qt SerialPort's list: device paths (/dev/ttyUSB0) on POSIX systems, "COM" names on Windows.
class TSystemPortSource : public TPortSource {
public:
    QStringList PortNames() override;
};

// The Windows rule: only non-empty names whose first three letters are "COM" in any case.
QStringList KeepComNames(const QStringList &names);
