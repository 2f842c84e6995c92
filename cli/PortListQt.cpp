// The port list through Qt SerialPort, as the window builds it.
#include "PortList.h"

#include <QSerialPortInfo>

namespace qx715::cli {

std::vector<std::string> SystemPorts() {
    std::vector<std::string> names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
        const std::string name = info.portName().toStdString();
        // Only the COM ports the operator knows by name; other drivers' entries stay out.
        if (name.size() >= 3 && (name[0] == 'C' || name[0] == 'c') &&
            (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm'))
            names.push_back(name);
#else
        names.push_back(info.systemLocation().toStdString());
#endif
    }
    return names;
}

} // namespace qx715::cli
