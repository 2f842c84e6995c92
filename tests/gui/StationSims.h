// What the station window's tests against qx715-sim processes share: the adapters' names, a
// signal to a simulated instrument, and a station watching by-id.
#pragma once

#include "GuiSupport.h"
#include "ui/station/StationOptions.h"

#include <QProcess>
#include <QString>

#include <csignal>
#include <sys/types.h>

// Never pid 0, which would signal our own process group.
inline void Signal(QProcess &process, int signal) {
    const auto pid = static_cast<pid_t>(process.processId());
    if (process.state() == QProcess::Running && pid > 0)
        ::kill(pid, signal);
}

inline QString Adapter(int n) {
    return QString("usb-QX_Sim_%1-if00-port0").arg(n);
}

// A station started at once on fw.bin, watching by-id, logging to station.csv.
inline TStationStart WatchedStart(const TExeDir &dir) {
    TStationStart start;
    start.Choice.File = dir.File("fw.bin");
    start.Choice.Log = dir.File("station.csv");
    start.Choice.Trace = dir.File("traces");
    start.Choice.WatchFolder = dir.File("by-id");
    start.Start = true;
    return start;
}
