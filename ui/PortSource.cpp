// The system's serial ports through Qt SerialPort.
#include "PortSource.h"

#include <QSerialPortInfo>

QStringList TSystemPortSource::PortNames() {
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names << info.portName();
#else
        names << info.systemLocation();
#endif
    }
#ifdef Q_OS_WIN
    // Only the COM ports the operator knows by name; other drivers' entries (CNCA0) stay out.
    return KeepComNames(names);
#else
    return names;
#endif
}

QStringList KeepComNames(const QStringList &names) {
    QStringList kept;
    for (const QString &name : names) {
        if (name.size() >= 3 &&
            name.left(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0)
            kept << name;
    }
    return kept;
}
