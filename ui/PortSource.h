// Where the port list comes from: the system's serial ports, or a test's own list.
#pragma once

#include <QStringList>

class TPortSource {
public:
    virtual ~TPortSource() = default;
    // The paths under which the link opens the ports (what PORT stores), in the system's
    // order; the list shows each by its last component.
    virtual QStringList PortNames() = 0;
    // Whether a port the list lacks is there all the same (a pseudo-terminal, a link to a
    // device); the list's own ports need not be asked.
    virtual bool PortExists(const QString &path) {
        (void)path;
        return false;
    }
};

// PORT when QX715.ini has none: COM1 on Windows; elsewhere nothing, and the first listed
// port is taken when the list is first filled (a Windows name would never open there).
QString DefaultPortName();

// The link's port list, the one `qx715 ports` prints: "COM" names on Windows, device paths
// (/dev/ttyUSB0) on Linux.
class TSystemPortSource : public TPortSource {
public:
    QStringList PortNames() override;
    // A device file (POSIX); on Windows only the registry's ports are there.
    bool PortExists(const QString &path) override;
};
