// The main window: port and baud rate, the two commands, the status bar; owns the job engine.
#pragma once

#include "ui/Dialogs.h"
#include "ui/StatusPanel.h"
#include "ui/UniProgress.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QStatusBar;
class TCommBridge;
class TDropDownList;
class TPortSource;
class TRadioGroup;

namespace qx715 {
class TCommThread;
struct TJobRequest;
} // namespace qx715

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // exeDir: the program's folder with its trailing separator, where QX715.ini, debug.log and
    // lines.bin are. The port source and the dialogs must outlive the window. Creates the
    // hidden progress window too, which follows every job of this window's engine.
    TfrmMain(const QString &exeDir, TPortSource &ports, TDialogs &dialogs);
    ~TfrmMain() override;

    // The progress window, from construction to destruction.
    TfrmProgress &ProgressWindow() const { return *frmProgress; }

    void RefreshPorts();
    void ComboNameDropDown();
    void ComboNameChange();
    void radBaudClick();
    void Button2Click();
    void actUpdateExecute();
    void Button3Click();

    // True while a job runs or its end has not been taken yet.
    bool EngineBusy() const;
    QString PortName() const { return FPortName; }
    std::int32_t BaudRate() const { return FBaudRate; }
    TStatusPanel *StatusPanel(int index) const { return FPanels[index]; }
    // "更新程序文件:NAME 文件大小:1,024字节"
    static QString UpdateStatusText(const QString &fileName, std::uint64_t size);

    QLabel *Label2;
    TDropDownList *ComboName;
    TRadioGroup *radBaud;
    QPushButton *Button1;
    QPushButton *Button3;
    QPushButton *Button2;
    QStatusBar *StatusBar1;
    QAction *actUpdate;
    TOpenDialogSetup OpenDialog2;

protected:
    void changeEvent(QEvent *event) override;

private:
    void CreateControls();
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void CreateProgressWindow();
    void WaitUntilEngineIdle();
    // The box's tool tip: the shown entry's (its path, or that it is not found).
    void ShowPortTip();
    // Starts the job and shows the progress window until the operator closes it; returns the
    // window's state then (mrOk only for a job it saw complete).
    int RunJob(qx715::TJobRequest request, const QString &caption);
    bool RefuseUnworkableRate();
    void ShowError(const QString &text);
    // False, after telling the operator, when there is no port to open (none listed, none set).
    bool PortChosen();

    TPortSource &FPorts;
    TDialogs &FDialogs;
    TStatusPanel *FPanels[2] = {nullptr, nullptr};
    TfrmProgress *frmProgress = nullptr;

    QString FExeDir;
    QString FPortName;
    std::int32_t FBaudRate = 0;
    QString FNetHost;
    std::int32_t FNetPort = 0;
    bool FActivated = false;

    TCommBridge *FBridge = nullptr;
    std::unique_ptr<qx715::TCommThread> CommEngine;
};
