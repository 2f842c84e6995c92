// The main window's controls, its start and end, the port list and the settings handlers.
#include "ui/UniMain.h"

#include "link/engine/CommThread.h"
#include "ui/AppIcon.h"
#include "ui/CommBridge.h"
#include "ui/Controls.h"
#include "ui/PortEntries.h"
#include "ui/PortSource.h"
#include "ui/SettingsFile.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

// Builds the main window, holds the port and baud rate in use, and ties the window to the job
// engine. FormCreate loads the settings and makes the bridge and the engine; CreateProgressWindow
// must come after it because it dereferences FBridge. The first activation matches the stored
// values to the controls, and from then on the operator's choices flow back into FPortName and
// FBaudRate. Those two fields, not what the controls show, are what a job uses and what the
// destructor writes to QX715.ini.
TfrmMain::TfrmMain(const QString &exeDir, TPortSource &ports, TDialogs &dialogs)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      FPorts(ports), FDialogs(dialogs), FExeDir(exeDir) {
    CreateControls();
    FormCreate();
    CreateProgressWindow();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
}

void TfrmMain::CreateControls() {
    setObjectName("frmMain");
    setWindowTitle("食品安全检测仪");
    setWindowIcon(AppIcon());
    setFixedSize(334, 180);
    move(192, 114);
    QFont font("宋体");
    font.setPixelSize(14);
    setFont(font);

    Label2 = new QLabel("通讯端口:", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(26, 16, 63, 14);

    ComboName = new TDropDownList(this);
    ComboName->setObjectName("ComboName");
    ComboName->setGeometry(96, 12, 92, 22);
    ComboName->SetItemHeight(14);

    radBaud = new TRadioGroup("波特率", {"9600", "19200", "38400", "57600", "115200"}, 2, this);
    radBaud->setObjectName("radBaud");
    radBaud->setGeometry(24, 48, 169, 105);
    radBaud->SetItemIndex(0);

    actUpdate = new QAction("更新程序", this);
    actUpdate->setObjectName("actUpdate");
    Button1 = new QPushButton(actUpdate->text(), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(224, 8, 75, 25);
    connect(actUpdate, &QAction::changed, Button1, [this] {
        Button1->setText(actUpdate->text());
        Button1->setEnabled(actUpdate->isEnabled());
    });
    connect(Button1, &QPushButton::clicked, actUpdate, &QAction::trigger);
    connect(actUpdate, &QAction::triggered, this, &TfrmMain::actUpdateExecute);

    Button3 = new QPushButton("项目下载", this);
    Button3->setObjectName("Button3");
    Button3->setGeometry(224, 40, 75, 25);
    connect(Button3, &QPushButton::clicked, this, &TfrmMain::Button3Click);

    Button2 = new QPushButton("退出", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(224, 72, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &TfrmMain::Button2Click);

    // Enter presses the focused button, as on a dialog; no button is the window's default.
    for (QPushButton *button : {Button1, Button3, Button2})
        button->setAutoDefault(true);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 161, 334, 19);
    // Panel 0's file text is often longer than its 120 pixels: cut with "…", whole on hover.
    for (int i = 0; i < 2; ++i) {
        FPanels[i] = new TStatusPanel(i == 0, StatusBar1);
        FPanels[i]->setObjectName(QString("Panel%1").arg(i));
    }
    FPanels[0]->setFixedWidth(120);
    StatusBar1->addWidget(FPanels[0]);
    // The last panel takes the rest of the bar.
    StatusBar1->addWidget(FPanels[1], 1);

    connect(ComboName, &QComboBox::activated, this, &TfrmMain::ComboNameChange);
    connect(ComboName, &TDropDownList::DropDown, this, &TfrmMain::ComboNameDropDown);
    connect(ComboName, &QComboBox::currentIndexChanged, this, &TfrmMain::ShowPortTip);
    connect(radBaud, &TRadioGroup::Click, this, &TfrmMain::radBaudClick);

    setTabOrder(Button2, ComboName);
    QWidget *previous = ComboName;
    for (int i = 0; i < radBaud->Count(); ++i) {
        setTabOrder(previous, radBaud->Button(i));
        previous = radBaud->Button(i);
    }
    setTabOrder(previous, Button1);
    setTabOrder(Button1, Button3);
    Button2->setFocus();
}

void TfrmMain::FormCreate() {
    const TCommSettings settings = ReadCommSettings(FExeDir + "QX715.ini", DefaultPortName());
    // Only the fields are filled here; the controls take these values in FormActivate, once the
    // port list exists.
    FPortName = settings.PortName;
    FBaudRate = settings.BaudRate;
    FNetHost = settings.NetHost;
    FNetPort = settings.NetPort;

    FBridge = new TCommBridge(this);
    connect(FBridge, &TCommBridge::StatusText, this,
            [this](const QString &text) { FPanels[1]->setText(text); });
    connect(FBridge, &TCommBridge::TraceNotSaved, this,
            [this](const QString &path, const QString &reason) {
                FPanels[1]->setText("无法保存" + QFileInfo(path).fileName());
                FPanels[1]->setToolTip(QDir::toNativeSeparators(path) + ": " + reason);
            });

    CommEngine = std::make_unique<qx715::TCommThread>(*FBridge);
}

void TfrmMain::CreateProgressWindow() {
    // Hidden until a command shows it; a child window, so it goes with this one.
    frmProgress = new TfrmProgress([this] { CommEngine->Cancel(); }, this);
    frmProgress->Follow(*FBridge);
}

void TfrmMain::FormDestroy() {
    const QString path = FExeDir + "QX715.ini";
    if (!WriteCommSettings(path, FPortName, FBaudRate))
        FDialogs.ErrorBox(nullptr, windowTitle(),
                          QString("Unable to write to %1.").arg(QDir::toNativeSeparators(path)));
    // The engine was given a reference to FBridge, a child that QWidget's destructor deletes
    // later, so the engine has to go first.
    CommEngine.reset();
}

void TfrmMain::changeEvent(QEvent *event) {
    // Only the first activation; the focus coming back from a dialog changes nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FActivated) {
        // Set before the call, so a further activation during FormActivate cannot enter it again.
        FActivated = true;
        FormActivate();
    }
    QWidget::changeEvent(event);
}

void TfrmMain::FormActivate() {
    // Selects the entry of FPortName, which is always in the list once one is stored.
    RefreshPorts();

    int baud = -1;
    for (int i = 0; i < radBaud->Count() && baud < 0; ++i)
        if (radBaud->Button(i)->text() == QString::number(FBaudRate))
            baud = i;
    radBaud->SetItemIndex(baud);

    // No port stored (Linux): the first port the system lists is the one to use; the network
    // link is only ever the operator's pick.
    if (FPortName.isEmpty() && ComboName->count() > 1) {
        ComboName->setCurrentIndex(0);
        ComboNameChange();
    }
}

void TfrmMain::RefreshPorts() {
    ComboName->clear();
    const QVector<TPortEntry> entries =
        PortEntries(FPorts.PortNames(), FPortName, FPorts.PortExists(FPortName));
    for (const TPortEntry &entry : entries) {
        ComboName->addItem(entry.Text, entry.Port);
        ComboName->setItemData(ComboName->count() - 1,
                               entry.Present ? entry.Port : "未找到端口 " + entry.Port,
                               Qt::ToolTipRole);
    }
    // By name: the box shows the port the next job uses, wherever it now stands in the list.
    ComboName->setCurrentIndex(PortEntryIndex(entries, FPortName));
    // The first entry became current as it was added, before it had its tip: when it is the one
    // shown, the index does not change again.
    ShowPortTip();
}

void TfrmMain::ShowPortTip() {
    ComboName->setToolTip(ComboName->currentData(Qt::ToolTipRole).toString());
}

void TfrmMain::ComboNameDropDown() {
    RefreshPorts();
}

void TfrmMain::ComboNameChange() {
    // The item data is the full path; with no current entry it is an empty string, which
    // PortChosen refuses.
    FPortName = ComboName->currentData().toString();
}

bool TfrmMain::PortChosen() {
    // Tests the setting, not the list, so a stored name that is not listed, such as TCP/IP,
    // passes.
    if (!FPortName.isEmpty())
        return true;
    ShowError("没有找到串口:请连接仪器,再在通讯端口中选择");
    return false;
}

void TfrmMain::radBaudClick() {
    const int index = radBaud->ItemIndex();
    if (index < 0)
        return;
    // The caption is the value, so captions must stay plain digits; FormActivate compares against
    // the same text.
    FBaudRate = radBaud->Button(index)->text().toInt();
}

void TfrmMain::Button2Click() {
    close();
}

bool TfrmMain::EngineBusy() const {
    // Valid only between FormCreate and FormDestroy, as CommEngine is null outside them.
    return CommEngine->Busy();
}
