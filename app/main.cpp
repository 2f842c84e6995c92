// Program start and end: the application, the main window, the hidden progress window, the loop.
#include "Dialogs.h"
#include "PortSource.h"
#include "UniMain.h"
#include "UniProgress.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    TSystemPortSource ports;
    TQtDialogs dialogs;
    // The main window's destructor writes the settings and ends the engine, after the loop.
    TfrmMain frmMain(QCoreApplication::applicationDirPath() + "/", ports, dialogs);
    TfrmProgress *frmProgress = new TfrmProgress(frmMain, &frmMain);
    frmMain.SetProgressWindow(frmProgress);
    frmMain.show();
    // Without a window manager (a bare X server) nothing else would activate it.
    frmMain.activateWindow();
    return application.exec();
}
