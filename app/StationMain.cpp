// The production station's start: the saved settings, the shortcut's options over them, the
// window and the loop.
#include "ui/DataFolder.h"
#include "ui/PortSource.h"
#include "ui/QtTexts.h"
#include "ui/station/StationDialogs.h"
#include "ui/station/StationOptions.h"
#include "ui/station/StationSettings.h"
#include "ui/station/StationWindow.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Typed in a terminal, the help belongs there; from a shortcut (and on Windows, where a window
// program has no console) it is a message box.
bool OnTerminal() {
#ifdef _WIN32
    return false;
#else
    return ::isatty(STDOUT_FILENO) == 1;
#endif
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    InstallQtChineseTexts(application);
    const QString dataFolder = WindowDataFolder(QCoreApplication::applicationDirPath() + "/");
    const TStationChoice saved =
        ReadStationSettings(dataFolder + STATION_INI_FILE, StationDefaults(dataFolder));
    TStationStart start = ParseStationOptions(QCoreApplication::arguments(), saved);
    if (start.Help) {
        if (OnTerminal())
            std::fputs(start.HelpText.toUtf8().constData(), stdout);
        else
            QMessageBox::information(nullptr, STATION_TITLE, start.HelpText);
        return 0;
    }
    TQtStationDialogs dialogs;
    if (!start.Problem.isEmpty()) {
        // The window still opens, with the saved settings, and starts nothing.
        dialogs.ErrorBox(nullptr, STATION_TITLE, "命令行参数错误：" + start.Problem);
        start = {saved, false, false, false, {}, {}};
    }
    TSystemPortSource ports;
    TfrmStation frmStation(dataFolder, ports, dialogs, start);
    frmStation.show();
    // Without a window manager (a bare X server) nothing else would activate it.
    frmStation.activateWindow();
    return application.exec();
}
