// The production station's window: the settings strip, 开始 / 停止 / 锁定, the table of
// instruments and the tally. Every instrument that appears after 开始 is probed and gets the job.
#pragma once

#include "ui/station/StationOptions.h"
#include "ui/station/StationRow.h"
#include "ui/station/StationRun.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TPortSource;
class TStationBridge;
class TStationDialogs;
class TStationModel;
class TStationStrip;
class TStationTable;
struct TStationPlan;

inline const char *const STATION_TITLE = "食品安全检测仪 - 生产";

class TfrmStation : public QWidget {
    Q_OBJECT
public:
    // dataFolder: where QX715-station.ini is, ending with "/". The port source and the dialogs
    // must outlive the window. start: the command line's choice over the saved one; with
    // Start the station starts once the event loop runs.
    TfrmStation(const QString &dataFolder, TPortSource &ports, TStationDialogs &dialogs,
                const TStationStart &start, QWidget *parent = nullptr);
    ~TfrmStation() override;

    // Opens a folder for the operator (a row's trace folder); false when nothing could open it.
    // QDesktopServices by default.
    void SetFolderOpener(std::function<bool(const QString &)> opener);

    void StartButtonClick();
    void StopButtonClick();
    void LockButtonClick();
    void TableDoubleClick(const QModelIndex &index);

    // A run is alive: running, stopping, stopped (waiting for 开始) or ending.
    bool Running() const;
    // Stopped by 停止 with no job running: 开始 goes on, or begins a new run.
    bool Stopped() const { return FState == TRunState::rsStopped; }
    bool Locked() const { return FLocked; }
    TStationBridge &Bridge() const { return *FBridge; }
    TStationModel &Model() const { return *FModel; }
    QString IniPath() const;

    TStationStrip *Strip;
    QPushButton *StartButton;
    QPushButton *StopButton;
    QPushButton *LockButton;
    TStationTable *Table;
    QLabel *StateLabel;
    QLabel *TallyLabel;
    QLabel *LogHealthLabel;
    QPlainTextEdit *NoteMemo;

signals:
    // After 停止: no job runs any more; the run waits for 开始.
    void StationStopped();
    // The run has ended (the window closes, or a new run begins).
    void StationEnded(int exitStatus);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void BridgeRowsChanged(const QList<TStationRow> &rows);
    void BridgeCountChanged(const TStationCount &count);
    void BridgeNoteAdded(const QString &line, const QString &detail);
    void BridgeStopped();
    void BridgeFinished(int exitStatus);
    // A run of this window begins; changes: what differs from the run before (none for the
    // first).
    void BeginRun(std::shared_ptr<TStationPlan> plan, const TStationRunKey &key, unsigned changes);
    void ShowState();
    void SaveSettings();
    void Lock();
    void Unlock();
    bool CanUnlock() const;
    // The settings cannot start: said in a box, in 提示 and beside the buttons.
    void StartRefused(const QString &problem);

    enum class TRunState {
        rsNone,     // no run alive
        rsRunning,  // instruments that appear get their jobs
        rsStopping, // 停止: the running jobs end or are cancelled
        rsStopped,  // none runs; 开始 goes on or begins a new run
        rsEnding,   // the run ends: the window closes, or a new run follows
    };
    // The new run that waits for the stopped one's end.
    struct TNextRun {
        std::shared_ptr<TStationPlan> Plan;
        TStationRunKey Key;
        unsigned Changes = 0;
    };

    QString FDataFolder;
    TStationDialogs &FDialogs;
    TStationBridge *FBridge;
    TStationModel *FModel;
    std::function<bool(const QString &)> FOpenFolder;
    bool FLocked = false;
    bool FLockedByShortcut = false;
    bool FStartRefused = false; // the last 开始 was refused for its settings
    bool FPasswordSet = false;  // as the ini said when last read
    TRunState FState = TRunState::rsNone;
    bool FCancelling = false; // the stop cancels the running jobs
    TStationRunKey FRunKey;   // of the run alive
    int FRunNumber = 0;       // runs begun in this window
    std::unique_ptr<TNextRun> FNextRun;
    bool FCloseWhenEnded = false;
    bool FUpdate = true;
    TStationCount FCount;
};
