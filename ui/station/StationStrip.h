// The station window's settings strip: the job and its file (with its size and hash), the rate,
// the station's name, the log, the trace folder and the ports to watch.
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

    QComboBox *JobCombo;
    QLineEdit *FileEdit;
    QPushButton *FileButton;
    QLabel *FileFacts; // name, size, first 12 hex digits of the SHA-256
    QComboBox *BaudCombo;
    QLineEdit *StationEdit;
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

private:
    void FileButtonClick();
    void LogButtonClick();
    void TraceButtonClick();
    void FileEditChange();
    void ShowFileFacts();

    TPortSource &FPorts;
    TStationDialogs &FDialogs;
};

// "sample.bin  20,000 字节  SHA-256 1a2b3c4d5e6f"; the file's problem when it cannot be read.
QString FileFactsText(const QString &path);
