// What a windowed program does before its window system is up: its help, version and argument
// problems need no display, and a start without one ends with one line instead of Qt's abort
// (a core dump over SSH).
#pragma once

#include <QString>

// Set by the environment alone, before any application object: Linux with neither DISPLAY nor
// WAYLAND_DISPLAY and no Qt platform asked for by name (QT_QPA_PLATFORM). Never on Windows.
bool DisplayMissing();

// True when standard output is a terminal: a help typed there is printed there. Never on
// Windows, where a window program has no console.
bool OnTerminal();

// "PROGRAM: 无法打开窗口：没有图形显示（DISPLAY 未设置）" with a line end.
QString NoDisplayLine(const QString &program);

// Writes text to standard output (or error) as UTF-8 and flushes it.
void PrintOut(const QString &text);
void PrintErr(const QString &text);

// Lives across the construction of the QApplication. A platform that cannot start despite a
// display (a DISPLAY that nobody answers) ends the process with NoDisplayLine (or, for another
// cause, Qt's first line of it) and status 2; Qt's lines on the way there are held back, and
// given out as usual once the platform is up.
class TPlatformGuard {
public:
    explicit TPlatformGuard(const char *program);
    ~TPlatformGuard();
    TPlatformGuard(const TPlatformGuard &) = delete;
    TPlatformGuard &operator=(const TPlatformGuard &) = delete;
    // The application object exists: messages take their usual way again.
    void Passed();
};

// The exit status of a start that could not be made: no display, or bad arguments.
inline constexpr int START_FAILED = 2;
