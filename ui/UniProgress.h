// The progress window: follows one job at a time, shows its outcome, lets the operator cancel.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class TCommBridge;

// Modal results; the window's state is the modal result of its button.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    // cancelJob asks the running job to end; the window calls it only while the job runs.
    TfrmProgress(std::function<void()> cancelJob, QWidget *mainWindow);

    // From now on the bridge's job events reach this window.
    void Follow(const TCommBridge &bridge);

    // Shows the window modally until the operator closes it; returns the modal result.
    int ShowModal();

    // Job messages, on the GUI thread.
    void WMCommProgress(std::int32_t done, std::int32_t total);
    void WMCommDone();
    // causeKind (a qx715::TCauseKind) and causeSubject: what failed underneath, if the system did.
    void WMCommFailed(std::int32_t result, std::int32_t errorCode, const QString &errorText,
                      int causeKind = 0, const QString &causeSubject = {},
                      std::int32_t causeRate = 0);

    // The state: mrNone while the job runs, mrOk after done, mrCancel after a failure.
    int Button1ModalResult() const { return FButton1ModalResult; }

    // Per-mille of done out of total, or nothing when total is 0.
    static std::optional<int> PerMille(std::int32_t done, std::int32_t total);
    static QString PerMilleText(int perMille);
    static QString FailureText(std::int32_t errorCode, const QString &errorText, int causeKind = 0,
                               const QString &causeSubject = {});
    // The failure text's tool tip: the engine's words for the service engineer, then what failed
    // in the window's words, from the cause (the port that would not open, the rate a port
    // refused).
    static QString FailureToolTip(std::int32_t errorCode, const QString &errorText, int causeKind,
                                  const QString &causeSubject, std::int32_t causeRate);
    // What a failure without an error code of its own shows after "错误:", from its cause.
    static QString UncodedFailureText(const QString &errorText, int causeKind,
                                      const QString &causeSubject);
    // True for a mouse press at pressMs (event time) that is the second click of a double click
    // whose first click pressed 取消 at cancelPressMs: a cancel ends a job within milliseconds,
    // so that click would land on 确定 and close the window before its text could be read.
    static bool SecondClickOfCancel(std::optional<quint64> cancelPressMs, quint64 pressMs,
                                    int doubleClickMs);

    QLabel *Label1;
    QProgressBar *ProgressBar1;
    QPushButton *Button1;

signals:
    // Every text Label1 is given, in order.
    void Label1Changed(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void Button1Pressed();
    void Button1Click();
    void FormCloseQuery(bool &CanClose);
    void SetLabel1(const QString &text);
    void SetButton1(const QString &caption, int modalResult);

    const std::function<void()> FCancelJob;
    int FButton1ModalResult = mrNone;
    bool FClosing = false;
    std::optional<quint64> FCancelPressMs; // the mouse press that cancelled this showing's job
};
