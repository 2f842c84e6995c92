// Takes one of the README's pictures: the main window, or the progress window halfway through
// a program update against the simulated instrument, or at its end when the instrument is
// silent. Run under an X server (docs/screenshots.sh uses xvfb-run); a picture is what the
// server shows, grabbed from its screen.
#include "GuiSupport.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"
#include "ui/QtTexts.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

bool Grab(const QRect &area, const QString &path) {
    QApplication::processEvents();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    return !shot.isNull() && shot.save(path, "PNG");
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    InstallQtChineseTexts(application);
    const QString which = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which != "main" && which != "progress" && which != "failure") {
        std::fprintf(stderr, "usage: qx715-gui-shots main|progress|failure FILE.png\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);

    qx715::sim::TSimDevice device;
    device.SetOptions({false, true}); // paced, so that the job is still running when grabbed
    if (which == "failure")
        device.AddFault({qx715::sim::TSimFaultKind::NoAnswer, qx715::CMD_TEST_DEVICE, 0, -1, 0});
    qx715::sim::TPtySim pty(device);
    TExeDir dir;
    dir.Write("QX715.ini",
              "[COMMUNICATION]\nPORT=" + QByteArray(pty.Path().c_str()) + "\nBAUDRATE=115200\n");
    dir.Write("sample.bin", ToBytes(ValidImage(65536)));

    TListPortSource ports;
    ports.Names = TSystemPortSource().PortNames();
    if (ports.Names.isEmpty())
        ports.Names = {"/dev/ttyS0"};
    TScriptedDialogs dialogs;
    dialogs.FileAnswers = {dir.File("sample.bin")};
    TWindows windows(dir.Path(), ports, dialogs);
    if (!windows.ShowAndActivate())
        std::fprintf(stderr, "the main window was not activated\n");
    TfrmMain &main = *windows.frmMain;
    QTest::qWait(300);
    if (which == "main") {
        const bool ok = Grab(main.frameGeometry(), out);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out));
        return ok ? 0 : 1;
    }

    bool ok = false;
    bool grabbed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfrmProgress *p = windows.frmProgress;
        if (!p->isVisible())
            return;
        const bool moment = which == "failure" ? p->Button1ModalResult() == mrCancel
                                               : p->ProgressBar1->value() >= 450;
        if (!grabbed && moment) {
            grabbed = true;
            QTest::qWait(50);
            const QRect both =
                main.frameGeometry().united(p->frameGeometry()).adjusted(-8, -8, 8, 8);
            ok = Grab(both, out);
        }
        if (p->Button1ModalResult() != mrNone)
            p->Button1->click();
    });
    poll.start(10);
    QTimer::singleShot(0, &main, [&] { main.Button1->click(); });
    QTimer::singleShot(0, &main, [&] {
        // The update runs in its modal showing; leave once it is over.
        QTimer *done = new QTimer(&main);
        QObject::connect(done, &QTimer::timeout, [&] {
            if (grabbed && !windows.frmProgress->isVisible())
                application.quit();
        });
        done->start(50);
    });
    application.exec();
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out));
    return ok && grabbed ? 0 : 1;
}
