// Program start and end: the options (help and version need no display), the application, the
// windows, the loop.
#include "ui/DataFolder.h"
#include "ui/Dialogs.h"
#include "ui/PortSource.h"
#include "ui/QtTexts.h"
#include "ui/UniMain.h"
#include "ui/WindowStart.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#ifndef QX715_VERSION
#define QX715_VERSION "unknown"
#endif

namespace {

const char *const PROGRAM = "qx715-gui";

// The window takes no options of its own: only help and version.
struct TGuiStart {
    QString Text;    // the help or the version, when asked for
    QString Problem; // what is wrong with the arguments
};

TGuiStart ParseGuiOptions(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "食品安全检测仪：程序更新与项目数据下载。设置（通讯端口、波特率）保存在 QX715.ini 中。");
    const QCommandLineOption help({"h", "help"}, "显示此帮助。");
    const QCommandLineOption version("version", "显示版本。");
    parser.addOptions({help, version});
    TGuiStart start;
    if (!parser.parse(arguments))
        start.Problem = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        start.Problem = "多余的参数：" + parser.positionalArguments().join(' ');
    else if (parser.isSet(help))
        start.Text = parser.helpText();
    else if (parser.isSet(version))
        start.Text = QString("%1 %2\n").arg(PROGRAM, QX715_VERSION);
    return start;
}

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

// Without a display only the texts can be given; a start of the window fails with one line.
int StartWithoutDisplay(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    InstallQtChineseTexts(application);
    const TGuiStart start = ParseGuiOptions(QCoreApplication::arguments());
    if (!start.Text.isEmpty()) {
        PrintOut(start.Text);
        return 0;
    }
    PrintErr(start.Problem.isEmpty()
                 ? NoDisplayLine(PROGRAM)
                 : QString("%1：命令行参数错误：%2\n").arg(PROGRAM, start.Problem));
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
    const TGuiStart start = ParseGuiOptions(QCoreApplication::arguments());
    // In a terminal the texts go there; from a shortcut (and on Windows) into a message box.
    if (!start.Problem.isEmpty()) {
        const QString text = "命令行参数错误：" + start.Problem;
        if (OnTerminal())
            PrintErr(QString("%1：%2\n").arg(PROGRAM, text));
        else
            QMessageBox::warning(nullptr, "食品安全检测仪", text);
        return START_FAILED;
    }
    if (!start.Text.isEmpty()) {
        if (OnTerminal())
            PrintOut(start.Text);
        else
            QMessageBox::information(nullptr, "食品安全检测仪", start.Text);
        return 0;
    }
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
