// The production station's window: the settings strip, 开始 / 停止 / 锁定, the table of
// instruments and the tally. Every instrument that appears after 开始 is probed and gets the job.
#pragma once

#include "ui/station/StationOptions.h"
#include "ui/station/StationRow.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TPortSource;
class TStationBridge;
class TStationDialogs;
class TStationModel;
class TStationStrip;
class TStationTable;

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

    bool Running() const;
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
    // The station has ended and the window is ready again.
    void StationEnded(int exitStatus);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void BridgeRowsChanged(const QList<TStationRow> &rows);
    void BridgeCountChanged(const TStationCount &count);
    void BridgeNoteAdded(const QString &line, const QString &detail);
    void BridgeFinished(int exitStatus);
    void ShowState();
    void SaveSettings();
    void Lock();
    void Unlock();
    bool CanUnlock() const;
    // The settings cannot start: said in a box, in 提示 and beside the buttons.
    void StartRefused(const QString &problem);

    QString FDataFolder;
    TStationDialogs &FDialogs;
    TStationBridge *FBridge;
    TStationModel *FModel;
    std::function<bool(const QString &)> FOpenFolder;
    bool FLocked = false;
    bool FLockedByShortcut = false;
    bool FStartRefused = false; // the last 开始 was refused for its settings
    bool FStopping = false;
    bool FCloseWhenEnded = false;
    bool FUpdate = true;
    TStationCount FCount;
};
