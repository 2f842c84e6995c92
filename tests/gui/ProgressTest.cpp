// The progress window: its state table, per-mille, failure texts and keys, on its own.
#include "link/protocol/CommExceptions.h"
#include "ui/UniProgress.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// What a showing looked like after a script of events ran inside its modal loop.
struct TShowing {
    // True when the window was already hidden after the last step. When false, Show ended the loop
    // itself, and Result keeps its -1.
    bool ClosedByScript = false;
    int Result = -1; // ShowModal's return, when the script closed the window
    int Cancels = 0;
    QString Label;
    QString Button;
    int Bar = -1;
    // The modal result held by Button1, not the one ShowModal returns. The two can differ: after
    // "done" and "close" this is mrOk while Result is mrCancel.
    int State = -1;
};

} // namespace

class TProgressTest : public QObject {
    Q_OBJECT
    int FCancels = 0;
    quint64 FClickClock = 1000000; // the event time of "click" steps, in ms
    std::unique_ptr<QWidget> FMain;
    TfrmProgress *W = nullptr;

    void Apply(const QString &step) {
        const QStringList parts = step.split(':');
        const QString &verb = parts[0];
        if (verb == "progress") {
            const QStringList numbers = parts[1].split('/');
            W->WMCommProgress(numbers[0].toInt(), numbers[1].toInt());
        } else if (verb == "done") {
            W->WMCommDone();
        } else if (verb == "failed") {
            W->WMCommFailed(1, parts[1].toInt(), QString());
        } else if (verb == "press") {
            QTest::mouseClick(W->Button1, Qt::LeftButton);
        } else if (verb == "click") {
            // A click parts[1] ms after the previous one: two within the double-click interval
            // are a double click.
            FClickClock += parts[1].toULongLong();
            const QPointF at(W->Button1->rect().center());
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, W->Button1->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier);
                event.setTimestamp(FClickClock);
                QApplication::sendEvent(W->Button1, &event);
            }
        } else if (verb == "close") {
            W->close();
        } else if (verb == "key") {
            const int key = parts[1] == "esc"     ? Qt::Key_Escape
                            : parts[1] == "enter" ? Qt::Key_Return
                                                  : Qt::Key_Space;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }

    // ShowModal blocks until the window closes, so the script has to be queued before the call and
    // runs inside the modal loop.
    TShowing Show(const QStringList &script) {
        TShowing showing;
        FCancels = 0;
        // Capturing locals by reference works because the whole script runs in one callback: even
        // if a step closes the window, the callback finishes before ShowModal can return.
        QTimer::singleShot(0, W, [&] {
            for (const QString &step : script)
                Apply(step);
            // Must be read before the done(-1) below, or a window the script left open would look
            // closed by it.
            showing.ClosedByScript = !W->isVisible();
            showing.Cancels = FCancels;
            showing.Label = W->Label1->text();
            showing.Button = W->Button1->text();
            showing.Bar = W->ProgressBar1->value();
            showing.State = W->Button1ModalResult();
            if (W->isVisible())
                W->done(-1);
        });
        // For a window the script left open this is only the -1 passed to done, so it is dropped.
        const int result = W->ShowModal();
        if (showing.ClosedByScript)
            showing.Result = result;
        return showing;
    }

private slots:
    // The callback given to the window only counts, so a cancel request has no other effect here
    // and any failure message must come from the script.
    void init() {
        FMain = std::make_unique<QWidget>();
        FMain->setGeometry(300, 200, 334, 180);
        FMain->show();
        W = new TfrmProgress([this] { ++FCancels; }, FMain.get());
    }
    // W has FMain as its parent and goes with it; the pointer must not be used again until init
    // has set it.
    void cleanup() { FMain.reset(); }

    void states_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("cancels");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("state");
        // Each showing starts from the reset: "通讯中...", bar 0, "取消".
        QTest::newRow("shown") << QStringList{} << false << -1 << 0 << "通讯中..."
                               << "取消" << int(mrNone);
        QTest::newRow("running, progress")
            << QStringList{"progress:537/1000"} << false << -1 << 0 << "完成：53.7%"
            << "取消" << int(mrNone);
        QTest::newRow("running, done") << QStringList{"done"} << false << -1 << 0 << "已完成"
                                       << "确定" << int(mrOk);
        QTest::newRow("running, failed")
            << QStringList{"failed:-2"} << false << -1 << 0 << "错误：通讯错误"
            << "确定" << int(mrCancel);
        QTest::newRow("running, pressed twice")
            << QStringList{"press", "press"} << false << -1 << 2 << "通讯中..."
            << "取消" << int(mrNone);
        QTest::newRow("running, close request")
            << QStringList{"close"} << true << int(mrCancel) << 1 << "通讯中..."
            << "取消" << int(mrNone);
        QTest::newRow("cancelled, then pressed") << QStringList{"press", "failed:-1", "press"}
                                                 << true << int(mrCancel) << 1 << "用户取消了操作"
                                                 << "确定" << int(mrCancel);
        // A double click on 取消: the job's end comes between its clicks, and the second one
        // must not close the window before the operator has read why it ended.
        QTest::newRow("cancelled by a double click")
            << QStringList{"click:10", "failed:-1", "click:100"} << false << -1 << 1
            << "用户取消了操作"
            << "确定" << int(mrCancel);
        QTest::newRow("cancelled, clicked again later")
            << QStringList{"click:10", "failed:-1", "click:100", "click:900"} << true
            << int(mrCancel) << 1 << "用户取消了操作"
            << "确定" << int(mrCancel);
        QTest::newRow("done, a quick click closes")
            << QStringList{"done", "click:10"} << true << int(mrOk) << 0 << "已完成"
            << "确定" << int(mrOk);
        QTest::newRow("done, pressed")
            << QStringList{"done", "press"} << true << int(mrOk) << 0 << "已完成"
            << "确定" << int(mrOk);
        QTest::newRow("failed, pressed") << QStringList{"failed:-4", "press"} << true
                                         << int(mrCancel) << 0 << "错误: 无法识别的设备"
                                         << "确定" << int(mrCancel);
        QTest::newRow("done, close request")
            << QStringList{"done", "close"} << true << int(mrCancel) << 0 << "已完成"
            << "确定" << int(mrOk);
        QTest::newRow("done, late progress")
            << QStringList{"done", "progress:5/1000"} << false << -1 << 0 << "完成：0.5%"
            << "确定" << int(mrOk);
        QTest::newRow("running, Esc") << QStringList{"key:esc"} << false << -1 << 0 << "通讯中..."
                                      << "取消" << int(mrNone);
        QTest::newRow("running, Enter")
            << QStringList{"key:enter"} << false << -1 << 1 << "通讯中..."
            << "取消" << int(mrNone);
        QTest::newRow("done, Space")
            << QStringList{"done", "key:space"} << true << int(mrOk) << 0 << "已完成"
            << "确定" << int(mrOk);
        QTest::newRow("failed, Esc")
            << QStringList{"failed:-3", "key:esc"} << false << -1 << 0 << "错误: 无法下载"
            << "确定" << int(mrCancel);
    }

    void states() {
        QFETCH(QStringList, script);
        QFETCH(bool, closed);
        QFETCH(int, result);
        QFETCH(int, cancels);
        QFETCH(QString, label);
        QFETCH(QString, button);
        QFETCH(int, state);
        // A failed showing before this one must leave nothing behind.
        Show({"progress:700/1000", "failed:-5", "press"});
        const TShowing s = Show(script);
        QCOMPARE(s.ClosedByScript, closed);
        QCOMPARE(s.Result, result);
        QCOMPARE(s.Cancels, cancels);
        QCOMPARE(s.Label, label);
        QCOMPARE(s.Button, button);
        QCOMPARE(s.State, state);
    }

    // The failure's text stays the operators'; its tool tip names what failed.
    void failureToolTips() {
        const struct {
            std::int32_t Code;
            const char *Text;
            qx715::TCauseKind Kind;
            const char *Subject;
            std::int32_t Rate;
            const char *Label, *Tip;
        } cases[] = {
            {-2, "ERROR:SET BAUD RATE", qx715::TCauseKind::ckRate, "COM3", 12345, "错误：通讯错误",
             "ERROR:SET BAUD RATE\n串口COM3不支持波特率12345"},
            {-5, "Cannot open COM9: not found", qx715::TCauseKind::ckPort, "COM9", 0,
             "错误: 无法打开指定串口", "Cannot open COM9: not found\n串口：COM9"},
            {-2, "Device not ack", qx715::TCauseKind::ckNone, "", 0, "错误：通讯错误",
             "Device not ack"},
        };
        for (const auto &c : cases) {
            W->WMCommFailed(1, c.Code, c.Text, static_cast<int>(c.Kind), c.Subject, c.Rate);
            QCOMPARE(W->Label1->text(), QString(c.Label));
            QCOMPARE(W->Label1->toolTip(), QString(c.Tip));
        }
    }

    void secondClickOfCancel() {
        struct TCase {
            std::optional<quint64> Cancel;
            quint64 Press;
            bool Second;
        } cases[] = {
            {std::nullopt, 1000, false}, // no click cancelled this showing
            {1000, 1000, true},          {1000, 1399, true}, {1000, 1400, false},
            {1000, 5000, false},         {1000, 999, false}, // an older event
        };
        for (const TCase &c : cases)
            QVERIFY2(TfrmProgress::SecondClickOfCancel(c.Cancel, c.Press, 400) == c.Second,
                     qPrintable(QString::number(c.Press)));
    }

    // The queued call is posted before Show queues its callback, so it is delivered inside the
    // modal loop ahead of the reading. If the reset came later than the message, the label would
    // be back at its starting text.
    void messageQueuedBeforeShowingCountsAfterReset() {
        QMetaObject::invokeMethod(
            W, [this] { W->WMCommFailed(1, -2, "Device not ack"); }, Qt::QueuedConnection);
        const TShowing s = Show({});
        QCOMPARE(s.Label, QString("错误：通讯错误"));
        QCOMPARE(s.State, int(mrCancel));
    }

    void perMille_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("label");
        QTest::newRow("0 of 1000") << 0 << 1000 << 0 << "完成：0.0%";
        QTest::newRow("5 of 1000") << 5 << 1000 << 5 << "完成：0.5%";
        QTest::newRow("1000 of 1000") << 1000 << 1000 << 1000 << "完成：100.0%";
        // The value is capped at 1000, so the label cannot pass 100.0%.
        QTest::newRow("done above total") << 1001 << 1000 << 1000 << "完成：100.0%";
        // A negative count gives a full bar, the same as a count above the total.
        QTest::newRow("negative") << -1 << 1000 << 1000 << "完成：100.0%";
        // Past 2,147,483 bytes, done * 1000 no longer fits 32 bits.
        QTest::newRow("3 MB of 6 MB") << 3000000 << 6000000 << 500 << "完成：50.0%";
        // 5999999 * 1000 / 6000000 is 999.99, cut and not rounded, so 100.0% does not appear
        // before the end.
        QTest::newRow("last block of 6 MB") << 5999999 << 6000000 << 999 << "完成：99.9%";
        QTest::newRow("2 GB") << 2147483647 << 2147483647 << 1000 << "完成：100.0%";
        // A total of 0 leaves the 123 set beforehand in place, with no division.
        QTest::newRow("total 0") << 5 << 0 << 123 << "完成：12.3%";
    }

    void perMille() {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, bar);
        QFETCH(QString, label);
        // Start from 12.3% so that an ignored message shows as no change.
        W->WMCommProgress(123, 1000);
        W->WMCommProgress(done, total);
        QCOMPARE(W->ProgressBar1->value(), bar);
        QCOMPARE(W->Label1->text(), label);
    }

    void failureTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<int>("causeKind");
        QTest::addColumn<QString>("causeSubject");
        QTest::addColumn<QString>("label");
        QTest::newRow("-1") << -1 << "User Cancle" << 0 << ""
                            << "用户取消了操作";
        QTest::newRow("-2") << -2 << "Device not ack" << 0 << ""
                            << "错误：通讯错误";
        QTest::newRow("-3") << -3 << "ERROR: START ISP" << 0 << ""
                            << "错误: 无法下载";
        QTest::newRow("-4") << -4 << "ERROR: TEST DEVICE" << 0 << ""
                            << "错误: 无法识别的设备";
        QTest::newRow("-5") << -5 << "cannot open" << 0 << ""
                            << "错误: 无法打开指定串口";
        // No code of its own: the kind of failure in Chinese, the engine's text as the tip.
        // No code of its own: the kind of failure in Chinese from its cause, whatever the
        // engine's text (the tip) says.
        using qx715::TCauseKind;
        QTest::newRow("0, unknown") << 0 << "UNKNOWN ERROR" << int(TCauseKind::ckNone) << ""
                                    << "错误:未知错误";
        // With neither text nor cause, only the prefix is shown.
        QTest::newRow("0, no text") << 0 << "" << int(TCauseKind::ckNone) << ""
                                    << "错误:";
        QTest::newRow("0, socket") << 0 << "Socket error: Connection refused"
                                   << int(TCauseKind::ckNetwork) << "127.0.0.1:5000"
                                   << "错误:网络通讯错误";
        QTest::newRow("0, network in other words")
            << 0 << "the peer went away" << int(TCauseKind::ckNetwork) << "h:1"
            << "错误:网络通讯错误";
        // Only the last part of the path in the cause reaches the label.
        QTest::newRow("0, file") << 0
                                 << "Cannot open file \"/srv/qx715/lines.bin\". Permission denied"
                                 << int(TCauseKind::ckFile) << "/srv/qx715/lines.bin"
                                 << "错误:无法读取文件lines.bin";
        QTest::newRow("0, a file text without its cause")
            << 0 << "Cannot open file \"x\"." << int(TCauseKind::ckNone) << ""
            << "错误:未知错误";
        // A code outside the known ones is handled like 0.
        QTest::newRow("-6") << -6 << "x" << int(TCauseKind::ckNone) << ""
                            << "错误:未知错误";
    }

    void failureTexts() {
        QFETCH(int, code);
        QFETCH(QString, errorText);
        QFETCH(int, causeKind);
        QFETCH(QString, causeSubject);
        QFETCH(QString, label);
        W->WMCommFailed(2, code, errorText, causeKind, causeSubject);
        QCOMPARE(W->Label1->text(), label);
        // The tip carries the engine's text unchanged for every code, even where the label is
        // fixed by the code alone.
        QCOMPARE(W->Label1->toolTip(), errorText);
        QCOMPARE(W->Button1->text(), QString("确定"));
        QCOMPARE(W->Button1ModalResult(), int(mrCancel));
    }

    void labelSizedToText() {
        W->WMCommFailed(1, -5, "cannot open");
        QCOMPARE(W->Label1->pos(), QPoint(32, 16));
        QCOMPARE(W->Label1->size(), W->Label1->sizeHint());
        // Guards the size check above: the label must have grown to fit a long text.
        QVERIFY(W->Label1->width() > 48);
    }

    // The position is read inside the modal loop, while the window is showing.
    void centredOnMainWindow() {
        QPoint centre;
        QTimer::singleShot(0, W, [&] {
            centre = W->geometry().center();
            W->done(0);
        });
        W->ShowModal();
        // QRect::center rounds down: FMain spans x 300 to 633 and y 200 to 379, giving (466, 289).
        // The tolerance of 2 absorbs such rounding in both windows.
        QVERIFY((centre - FMain->geometry().center()).manhattanLength() <= 2);
    }
};

QTEST_MAIN(TProgressTest)
#include "ProgressTest.moc"
