// Takes the README's pictures of the station window, one key moment each. "run": a line of
// simulated instruments plugged in one after another, some flashed, some running, one that is
// not the instrument and one whose instrument stops answering. "locked": a shortcut's locked
// start on settings that cannot work (a relative log path from an old ini), with its message.
// "restarted": the same line once 停止 has cancelled the running jobs and 开始 has gone on with
// nothing changed: the rows and the tally stay, and nothing still attached is flashed again.
// Run under an X server (docs/screenshots.sh); the picture is what the server shows, grabbed
// from its screen.
#include "StationSupport.h"

#include "ui/QtTexts.h"
#include "ui/station/StationBridge.h"
#include "ui/station/StationDialogs.h"
#include "ui/station/StationModel.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <csignal>

namespace {

// The screen around the window and what lies over it.
bool Shoot(const QWidget &w, const QString &out) {
    const QRect area = w.frameGeometry().adjusted(-4, -4, 4, 4);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    return !shot.isNull() && shot.save(out, "PNG");
}

int LockedShot(QApplication &application, const QString &out) {
    TExeDir dir;
    dir.Write("app-2.4.bin", ToBytes(ValidImage(65536, 3)));
    QDir(dir.Path()).mkpath("by-id");
    TStationStart start;
    start.Choice.File = dir.File("app-2.4.bin");
    start.Choice.BaudText = "115200";
    start.Choice.Station = "2号线";
    start.Choice.Log = "shift.csv"; // as an older version kept it
    start.Choice.Trace = dir.File("traces");
    start.Choice.WatchFolder = dir.File("by-id");
    start.Start = true;
    start.Lock = true;
    TListPortSource ports;
    TQtStationDialogs dialogs;
    TfrmStation w(dir.Path(), ports, dialogs, start);
    w.resize(900, 620);
    w.move(10, 10);
    w.show();
    w.activateWindow();
    bool ok = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        poll.stop();
        QTest::qWait(300);
        ok = Shoot(w, out);
        box->close();
        application.quit();
    });
    poll.start(50);
    QTimer::singleShot(20000, &application, &QCoreApplication::quit);
    application.exec();
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    InstallQtChineseTexts(application);
    const QString moment = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (moment != "run" && moment != "locked" && moment != "restarted") {
        std::fprintf(stderr, "usage: qx715-station-shots run|locked|restarted FILE.png\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (moment == "locked")
        return LockedShot(application, out);
    TExeDir dir;
    QDir(dir.Path()).mkpath("by-id");
    dir.Write("app-2.4.bin", ToBytes(ValidImage(65536, 3)));
    const char *const names[] = {"usb-FTDI_FT232R_USB_UART_A10K3N2E-if00-port0",
                                 "usb-FTDI_FT232R_USB_UART_A10K3N7Q-if00-port0",
                                 "usb-Prolific_USB-Serial_Controller-if00-port0",
                                 "usb-FTDI_FT232R_USB_UART_A10K4B1C-if00-port0",
                                 "usb-FTDI_FT232R_USB_UART_A10K4B9D-if00-port0",
                                 "usb-FTDI_FT232R_USB_UART_A10K4C2F-if00-port0"};
    std::vector<std::unique_ptr<QProcess>> sims;
    int delay = 100;
    for (const char *name : names) {
        QStringList args = {"--paced", "--link", dir.File(QString("by-id/") + name), "--link-delay",
                            QString::number(delay)};
        if (QString(name).contains("Prolific"))
            args << "--wrong-tag";
        if (QString(name).contains("4B1C"))
            args << "--fault"
                 << "no-answer:0x2E:40:-1";
        auto sim = std::make_unique<QProcess>();
        sim->start(QX715_SIM_EXE, args);
        sim->waitForStarted();
        sims.push_back(std::move(sim));
        delay += 1800;
    }

    TStationStart start;
    start.Choice.File = dir.File("app-2.4.bin");
    start.Choice.BaudText = "115200";
    start.Choice.Station = "2号线";
    start.Choice.Log = dir.File("station.csv");
    start.Choice.Trace = dir.File("traces");
    start.Choice.WatchFolder = dir.File("by-id");
    start.Start = true;
    start.Lock = true;
    TStationRig rig(start);
    TfrmStation &w = *rig.frmStation;
    w.resize(900, 620);
    w.move(10, 10);
    w.show();
    w.activateWindow();

    bool ok = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const TStationModel &model = w.Model();
        int done = 0, failed = 0;
        for (int r = 0; r < model.rowCount(); ++r) {
            done += model.RowAt(r).Outcome == qx715::TSlotOutcome::soOk;
            failed += model.RowAt(r).Outcome == qx715::TSlotOutcome::soFailed;
        }
        if (model.rowCount() < 6 || done < 2 || failed < 1)
            return;
        poll.stop();
        if (moment == "restarted") {
            QSignalSpy stopped(&w, &TfrmStation::StationStopped);
            rig.Dialogs.Choices = {1}; // cancel the running jobs
            w.StopButtonClick();
            if (!stopped.wait(20000)) {
                application.quit();
                return;
            }
            w.StartButtonClick();
            QTest::qWait(1500);
        }
        QTest::qWait(100);
        ok = Shoot(w, out);
        application.quit();
    });
    poll.start(50);
    QTimer::singleShot(60000, &application, &QCoreApplication::quit);
    application.exec();
    w.Bridge().Cancel();
    for (auto &sim : sims)
        if (sim->state() == QProcess::Running && sim->processId() > 0)
            ::kill(static_cast<pid_t>(sim->processId()), SIGINT);
    for (auto &sim : sims)
        sim->waitForFinished(5000);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out));
    return ok ? 0 : 1;
}
