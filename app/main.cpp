// Program start and end: the application, the windows, the loop.
#include "ui/DataFolder.h"
#include "ui/Dialogs.h"
#include "ui/PortSource.h"
#include "ui/QtTexts.h"
#include "ui/UniMain.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// For the start-up benchmark only (QX715_STARTUP_PROBE set): says when the main window is
// first on screen, then ends the program.
class TStartupProbe : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            std::puts("QX715 WINDOW SHOWN");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    InstallQtChineseTexts(application);
    TSystemPortSource ports;
    TQtDialogs dialogs;
    // The main window creates the hidden progress window with it; its destructor writes the
    // settings and ends the engine, after the loop.
    const QString dataFolder = WindowDataFolder(QCoreApplication::applicationDirPath() + "/");
    TfrmMain frmMain(dataFolder, ports, dialogs);
    ShowDataFolder(frmMain, dataFolder);
    frmMain.show();
    TStartupProbe probe;
    if (qEnvironmentVariableIsSet("QX715_STARTUP_PROBE"))
        frmMain.windowHandle()->installEventFilter(&probe);
    // Without a window manager (a bare X server) nothing else would activate it.
    frmMain.activateWindow();
    return application.exec();
}
