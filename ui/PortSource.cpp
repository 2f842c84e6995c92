// The system's serial ports through the link's list.
#include "ui/PortSource.h"

#include "link/transport/SerialPorts.h"

#include <QFileInfo>

QString DefaultPortName() {
#ifdef Q_OS_WIN
    return "COM1";
#else
    return QString();
#endif
}

bool TSystemPortSource::PortExists(const QString &path) {
#ifdef Q_OS_WIN
    (void)path;
    return false;
#else
    return QFileInfo::exists(path);
#endif
}

QStringList TSystemPortSource::PortNames() {
    QStringList paths;
    for (const qx715::TSerialPort &port : qx715::ListSerialPorts())
        paths << QString::fromStdString(port.Path);
    return paths;
}
