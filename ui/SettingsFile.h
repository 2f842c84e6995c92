// QX715.ini: the port and baud rate kept between runs, plus the read-only UDP peer.
#pragma once

#include "link/protocol/CommTypes.h"

#include <QString>

#include <cstdint>

struct TCommSettings {
    QString PortName = "COM1";
    std::int32_t BaudRate = qx715::DEFAULT_BAUD_RATE;
    // The UDP peer for PORT=TCP/IP; only read, never written back.
    QString NetHost;
    std::int32_t NetPort = 0;
};

// Missing file, section or key, or a value that is no integer, gives the default.
TCommSettings ReadCommSettings(const QString &iniPath, const QString &defaultPort = "COM1");

// Writes PORT and BAUDRATE, leaving every other line of the file as it was; creates the file
// when it is missing. False when the file cannot be written.
bool WriteCommSettings(const QString &iniPath, const QString &portName, std::int32_t baudRate);
