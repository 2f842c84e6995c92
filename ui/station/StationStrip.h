// The station window's settings strip: the job and its file (with its size and hash, and whether
// it is the approved one), the rate, the station's name, the approved file's SHA-256, the log,
// the trace folder and the ports to watch. A path typed into a field is made absolute against
// the start folder as it is entered. While the station runs the strip folds to one line.
#pragma once

#include "ui/station/StationChoice.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TPortSource;
class TStationDialogs;

class TStationStrip : public QGroupBox {
    Q_OBJECT
public:
    // The port source and the dialogs must outlive the strip.
    TStationStrip(TPortSource &ports, TStationDialogs &dialogs, QWidget *parent);

    TStationChoice Choice() const;
    void SetChoice(const TStationChoice &choice);
    // Fills the fixed-port list from the system's ports; the chosen ones stay chosen.
    void RefreshPorts();
    // Folded: only a line that sums the settings up, so that the table has the room.
    void SetFolded(bool folded);
    bool Folded() const;

    QComboBox *JobCombo;
    QLineEdit *FileEdit;
    QPushButton *FileButton;
    QLabel *FileFacts; // name, size, first 12 hex digits of the SHA-256, approved or not
    QComboBox *BaudCombo;
    QLineEdit *StationEdit;
    QLineEdit *ApprovedEdit; // the approved file's SHA-256
    QLineEdit *LogEdit;
    QPushButton *LogButton;
    QLineEdit *DbEdit;
    QLineEdit *TraceEdit;
    QPushButton *TraceButton;
    QRadioButton *WatchedRadio;
    QLineEdit *WatchEdit; // Linux only: the folder of adapter links
    QRadioButton *FixedRadio;
    QListWidget *PortList;
    QPushButton *RefreshButton;
    QLabel *Summary; // the folded strip's line

private:
    void FileButtonClick();
    void LogButtonClick();
    void TraceButtonClick();
    void FileEditChange();
    void PathEditChange(QLineEdit *edit);
    void ApprovedEditChange();
    void ShowFileFacts();

    QWidget *FFull; // every setting, shown while the strip is not folded
    TPortSource &FPorts;
    TStationDialogs &FDialogs;
};

// The file line: "sample.bin  20,000 字节  SHA-256 1a2b3c4d5e6f", followed, when an approved
// SHA-256 is set, by whether the file is the approved one; the file's problem when it cannot be
// read. Warn when the station would refuse the file for it.
struct TFileLine {
    QString Text;
    bool Warn = false;
};
TFileLine FileLine(const QString &path, const QString &approved);
// The folded strip's line: "更新程序 fw.bin · 115200 · 工位 线 1 · 日志 station.csv".
QString StripSummaryText(const TStationChoice &choice);
