// What the window tests share: scripted dialogs and ports, a program folder, both windows.
#pragma once

#include "ui/Dialogs.h"
#include "ui/PortSource.h"
#include "ui/UniMain.h"
#include "ui/UniProgress.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Records every error box; answers the file dialog with the next scripted name (none: cancel).
class TScriptedDialogs : public TDialogs {
public:
    struct TBox {
        QString Caption;
        QString Text;
    };
    std::vector<TBox> Boxes;
    QStringList FileAnswers;
    std::vector<TOpenDialogSetup> FileRequests;

    void ErrorBox(QWidget *owner, const QString &caption, const QString &text) override;
    bool OpenFile(QWidget *owner, const TOpenDialogSetup &setup, QString &fileName) override;
};

// The line end of the lines minIni writes: CR LF on Windows, as the system's own INI calls.
#ifdef Q_OS_WIN
inline const QByteArray INI_EOL = "\r\n";
#else
inline const QByteArray INI_EOL = "\n";
#endif

class TListPortSource : public TPortSource {
public:
    QStringList Names;
    QStringList Existing; // ports there though not listed (pseudo-terminals)
    QStringList PortNames() override { return Names; }
    bool PortExists(const QString &path) override { return Existing.contains(path); }
};

// A program folder of its own, with the trailing separator the windows expect.
class TExeDir {
public:
    TExeDir();
    QString Path() const { return FDir.path() + "/"; }
    QString File(const QString &name) const { return Path() + name; }
    void Write(const QString &name, const QByteArray &bytes) const;
    QByteArray Read(const QString &name) const;

private:
    QTemporaryDir FDir;
};

// Both windows, as the program makes them.
struct TWindows {
    TWindows(const QString &exeDir, TPortSource &ports, TDialogs &dialogs);
    ~TWindows();
    // Shows the main window and waits for its first activation.
    bool ShowAndActivate();

    std::unique_ptr<TfrmMain> frmMain;
    TfrmProgress *frmProgress; // the main window's
};

// Follows the progress window's showings: what each one's label went through and what it
// ended with; presses "确定" once a showing has its outcome (unless told not to). A showing
// still running after the time limit is closed and marked.
class TShowingWatcher : public QObject {
public:
    struct TRecord {
        QStringList Labels;
        QString Final;  // the label when "确定" was pressed
        QString Panel0; // status panel 0 then
        bool TimedOut = false;
    };

    explicit TShowingWatcher(TWindows &windows, int limitMs = 30000);
    std::vector<TRecord> Showings;
    bool AutoConfirm = true;
    // Runs every few milliseconds while the window is shown.
    std::function<void()> OnTick;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Tick();
    TWindows &FWindows;
    int FLimitMs;
    QElapsedTimer FShownFor;
    QTimer FTimer;
};

// A program image that passes the three checks: varied bytes, the length at offset 4 and the
// word at offset 8 balancing the sum.
std::vector<std::uint8_t> ValidImage(std::uint32_t size, std::uint32_t seed = 1);
QByteArray ToBytes(const std::vector<std::uint8_t> &bytes);
