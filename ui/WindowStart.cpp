// The checks a windowed program makes before its application object.
#include "ui/WindowStart.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::mutex HeldLock;
QStringList Held;
const char *GuardedProgram = nullptr;
QtMessageHandler Previous = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg) {
        // Qt aborts once this returns; it does not return. Its own lines on the way here say
        // whether the display was the cause (xcb: "could not connect to display").
        const QString program = QString::fromUtf8(GuardedProgram);
        bool display = false;
        {
            const std::lock_guard lock(HeldLock);
            display = !Held.filter("display", Qt::CaseInsensitive).isEmpty();
        }
        PrintErr(display ? NoDisplayLine(program)
                         : program + "：无法打开窗口：" + message.section('\n', 0, 0) + "\n");
        std::_Exit(START_FAILED);
    }
    const std::lock_guard lock(HeldLock);
    Held << qFormatLogMessage(type, context, message);
}

} // namespace

bool DisplayMissing() {
#ifdef _WIN32
    return false;
#else
    // A platform asked for by name (offscreen, vnc, xcb, ...) is left to Qt to start: when it
    // cannot, the fatal-message guard still ends the program with one line of its own.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

bool OnTerminal() {
#ifdef _WIN32
    return false;
#else
    return ::isatty(STDOUT_FILENO) == 1;
#endif
}

QString NoDisplayLine(const QString &program) {
    return program + "：无法打开窗口：没有图形显示（DISPLAY 未设置或无法连接）\n";
}

void PrintOut(const QString &text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void PrintErr(const QString &text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

TPlatformGuard::TPlatformGuard(const char *program) {
    GuardedProgram = program;
    Previous = qInstallMessageHandler(HoldMessage);
}

TPlatformGuard::~TPlatformGuard() {
    Passed();
}

void TPlatformGuard::Passed() {
    if (!GuardedProgram)
        return;
    qInstallMessageHandler(Previous);
    GuardedProgram = nullptr;
    QStringList held;
    {
        const std::lock_guard lock(HeldLock);
        held.swap(Held);
    }
    for (const QString &line : held)
        PrintErr(line + "\n");
}
