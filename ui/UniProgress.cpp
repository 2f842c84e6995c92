// The progress window's controls, its reset per showing, the job messages and the close rules.
#include "ui/UniProgress.h"

#include "link/protocol/CommExceptions.h"
#include "link/protocol/CommTypes.h"
#include "ui/CommBridge.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyleHints>

#include <utility>

TfrmProgress::TfrmProgress(std::function<void()> cancelJob, QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint),
      FCancelJob(std::move(cancelJob)) {
    setObjectName("frmProgress");
    setWindowTitle("完成进度");
    setFixedSize(279, 130);
    setModal(true);
    QFont font("宋体");
    font.setPixelSize(12);
    setFont(font);

    Label1 = new QLabel("已完成：", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(32, 16, 48, 12);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(32, 48, 217, 17);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Button1 = new QPushButton("Button1", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(104, 88, 75, 25);
    // Enter presses the focused button; it is no dialog-wide default.
    Button1->setAutoDefault(true);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TfrmProgress::Button1Pressed);
    Button1->installEventFilter(this);
    setTabOrder(ProgressBar1, Button1);
    Button1->setFocus();
}

void TfrmProgress::Follow(const TCommBridge &bridge) {
    connect(&bridge, &TCommBridge::Progress, this, &TfrmProgress::WMCommProgress);
    connect(&bridge, &TCommBridge::Done, this, &TfrmProgress::WMCommDone);
    connect(&bridge, &TCommBridge::Failed, this, &TfrmProgress::WMCommFailed);
}

int TfrmProgress::ShowModal() {
    FClosing = false;
    return exec();
}

void TfrmProgress::showEvent(QShowEvent *event) {
    // Before the modal loop handles any queued job message of this showing.
    if (!event->spontaneous())
        FormActivate();
    QDialog::showEvent(event);
}

void TfrmProgress::FormActivate() {
    SetLabel1("通讯中...");
    Label1->setToolTip(QString());
    ProgressBar1->setValue(0);
    SetButton1("取消", mrNone);
    FCancelPressMs.reset();
    Button1->setFocus();
}

std::optional<int> TfrmProgress::PerMille(std::int32_t done, std::int32_t total) {
    if (total == 0)
        return std::nullopt;
    // 64 bits: done * 1000 leaves 32 bits above 2,147,483 bytes.
    std::int64_t p = static_cast<std::int64_t>(done) * 1000 / total;
    if (p < 0 || p > 1000)
        p = 1000;
    return static_cast<int>(p);
}

QString TfrmProgress::PerMilleText(int perMille) {
    return QString::asprintf("完成：%d.%d%%", perMille / 10, perMille % 10);
}

QString TfrmProgress::FailureText(std::int32_t errorCode, const QString &errorText, int causeKind,
                                  const QString &causeSubject) {
    // kept letter for letter, as operators know it
    switch (errorCode) {
    case qx715::ERR_CANCELLED:
        return "用户取消了操作";
    case qx715::ERR_COMMUNICATION:
        return "错误：通讯错误";
    case qx715::ERR_START_ISP:
        return "错误: 无法下载";
    case qx715::ERR_TEST_DEVICE:
        return "错误: 无法识别的设备";
    case qx715::ERR_OPEN_PORT:
        return "错误: 无法打开指定串口";
    default:
        return "错误:" + UncodedFailureText(errorText, causeKind, causeSubject);
    }
}

QString TfrmProgress::UncodedFailureText(const QString &errorText, int causeKind,
                                         const QString &causeSubject) {
    // The operator reads what kind of failure it was; the engine's English text stays for the
    // tool tip.
    if (errorText.isEmpty())
        return {};
    switch (static_cast<qx715::TCauseKind>(causeKind)) {
    case qx715::TCauseKind::ckFile:
        return "无法读取文件" + QFileInfo(causeSubject).fileName();
    case qx715::TCauseKind::ckNetwork:
        return "网络通讯错误";
    default:
        return "未知错误";
    }
}

void TfrmProgress::WMCommProgress(std::int32_t done, std::int32_t total) {
    const std::optional<int> p = PerMille(done, total);
    if (!p)
        return;
    ProgressBar1->setValue(*p);
    SetLabel1(PerMilleText(*p));
}

void TfrmProgress::WMCommDone() {
    ProgressBar1->setValue(1000);
    SetLabel1("已完成");
    SetButton1("确定", mrOk);
}

QString TfrmProgress::FailureToolTip(std::int32_t errorCode, const QString &errorText,
                                     int causeKind, const QString &causeSubject,
                                     std::int32_t causeRate) {
    QString cause;
    if (static_cast<qx715::TCauseKind>(causeKind) == qx715::TCauseKind::ckRate)
        cause = QString("串口%1不支持波特率%2").arg(causeSubject).arg(causeRate);
    else if (errorCode == qx715::ERR_OPEN_PORT &&
             static_cast<qx715::TCauseKind>(causeKind) == qx715::TCauseKind::ckPort)
        cause = "串口：" + causeSubject;
    if (cause.isEmpty())
        return errorText;
    return errorText.isEmpty() ? cause : errorText + "\n" + cause;
}

void TfrmProgress::WMCommFailed(std::int32_t result, std::int32_t errorCode,
                                const QString &errorText, int causeKind,
                                const QString &causeSubject, std::int32_t causeRate) {
    (void)result; // the text follows the error code alone
    SetLabel1(FailureText(errorCode, errorText, causeKind, causeSubject));
    Label1->setToolTip(FailureToolTip(errorCode, errorText, causeKind, causeSubject, causeRate));
    SetButton1("确定", mrCancel);
}

void TfrmProgress::Button1Pressed() {
    // Pressing a button with a modal result ends the showing with it, after the click handler.
    const int result = FButton1ModalResult;
    Button1Click();
    if (result == mrNone || !isVisible())
        return;
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose) {
        FClosing = true;
        done(result);
    }
}

void TfrmProgress::Button1Click() {
    if (FButton1ModalResult == mrNone)
        FCancelJob();
}

void TfrmProgress::FormCloseQuery(bool &CanClose) {
    if (FButton1ModalResult == mrNone)
        FCancelJob();
    CanClose = true;
}

void TfrmProgress::closeEvent(QCloseEvent *event) {
    if (FClosing || !isVisible()) {
        event->accept();
        return;
    }
    // A close request: the showing ends at once with mrCancel; a running job is cancelled
    // and winds down on its own.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FClosing = true;
    done(mrCancel);
    event->accept();
}

void TfrmProgress::keyPressEvent(QKeyEvent *event) {
    // Esc would close the window through reject(); here it does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmProgress::SecondClickOfCancel(std::optional<quint64> cancelPressMs, quint64 pressMs,
                                       int doubleClickMs) {
    return cancelPressMs && pressMs >= *cancelPressMs &&
           pressMs - *cancelPressMs < static_cast<quint64>(doubleClickMs);
}

bool TfrmProgress::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched != Button1 ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
        return QDialog::eventFilter(watched, event);
    const quint64 at = static_cast<QMouseEvent *>(event)->timestamp();
    if (FButton1ModalResult == mrNone) {
        FCancelPressMs = at;
        return false;
    }
    // Swallowed, the press leaves the button up, so its release clicks nothing either.
    return SecondClickOfCancel(FCancelPressMs, at,
                               QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void TfrmProgress::SetLabel1(const QString &text) {
    Label1->setText(text);
    Label1->resize(Label1->sizeHint());
    emit Label1Changed(text);
}

void TfrmProgress::SetButton1(const QString &caption, int modalResult) {
    Button1->setText(caption);
    FButton1ModalResult = modalResult;
}
