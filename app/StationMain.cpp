// The production station's start: the options read first (help and version need no display),
// then the saved settings with the shortcut's options over them, the window and the loop.
#include "ui/DataFolder.h"
#include "ui/PortSource.h"
#include "ui/QtTexts.h"
#include "ui/WindowStart.h"
#include "ui/station/StationDialogs.h"
#include "ui/station/StationOptions.h"
#include "ui/station/StationWindow.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#ifndef QX715_VERSION
#define QX715_VERSION "unknown"
#endif

namespace {

const char *const PROGRAM = "qx715-station";

QString VersionText() {
    return QString("%1 %2\n").arg(PROGRAM, QX715_VERSION);
}

// Without a display only the texts can be given; any start of the window fails with one line.
int StartWithoutDisplay(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    InstallQtChineseTexts(application);
    const TStationStart start =
        ParseStationOptions(QCoreApplication::arguments(), {}, QDir::currentPath());
    if (start.Help) {
        PrintOut(start.HelpText);
        return 0;
    }
    if (start.Version) {
        PrintOut(VersionText());
        return 0;
    }
    if (!start.Problem.isEmpty()) {
        PrintErr(QString("%1：命令行参数错误：%2\n").arg(PROGRAM, start.Problem));
        return START_FAILED;
    }
    PrintErr(NoDisplayLine(PROGRAM));
    return START_FAILED;
}

} // namespace

int main(int argc, char *argv[]) {
    if (DisplayMissing())
        return StartWithoutDisplay(argc, argv);
    TPlatformGuard guard(PROGRAM);
    QApplication application(argc, argv);
    guard.Passed();
    InstallQtChineseTexts(application);
    const QString dataFolder = WindowDataFolder(QCoreApplication::applicationDirPath() + "/");
    // The folder of the shortcut or the terminal: what the options' paths are relative to.
    const TStationStart start =
        StationStartIn(dataFolder, QCoreApplication::arguments(), QDir::currentPath());
    if (start.Help || start.Version) {
        // Typed in a terminal, the text belongs there; from a shortcut (and on Windows, where a
        // window program has no console) it is a message box.
        const QString text = start.Help ? start.HelpText : VersionText();
        if (OnTerminal())
            PrintOut(text);
        else
            QMessageBox::information(nullptr, STATION_TITLE, text);
        return 0;
    }
    TQtStationDialogs dialogs;
    if (!start.Problem.isEmpty())
        dialogs.ErrorBox(nullptr, STATION_TITLE, "命令行参数错误：" + start.Problem);
    TSystemPortSource ports;
    TfrmStation frmStation(dataFolder, ports, dialogs, start);
    frmStation.show();
    // Without a window manager (a bare X server) nothing else would activate it.
    frmStation.activateWindow();
    return application.exec();
}
