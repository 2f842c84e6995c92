// The station window's table and tally follow what the station's core tells its view: rows
// appear at the top, change in place, and end green, red or grey with the window's words.
#include "StationSupport.h"

#include "link/protocol/CommTypes.h"
#include "station/StationView.h"
#include "station/StationWarning.h"
#include "station/rules/ExitStatus.h"
#include "station/rules/StationSlot.h"
#include "ui/station/StationBridge.h"
#include "ui/station/StationModel.h"
#include "ui/station/StationTable.h"
#include "ui/station/StationTexts.h"

#include <QBrush>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <sstream>

using qx715::TSlotState;
using qx715::TStationSlot;
using qx715::TStationTally;

// Lets a QVariant hold the state, which the data columns and QFETCH below need. It has to stand at
// global scope, before the first use.
Q_DECLARE_METATYPE(TSlotState)

namespace {

// A device just seen: its state is left at the default, which the table shows as 检测设备, and it has
// neither trace nor transfer.
TStationSlot Slot(std::size_t index, const std::string &adapter) {
    TStationSlot slot;
    slot.Index = index;
    slot.Adapter = adapter;
    slot.Path = "/dev/serial/by-id/" + adapter;
    slot.Row.Label = adapter;
    return slot;
}

// A slot whose job started: it has its trace and its transfer.
TStationSlot Running(std::size_t index, const std::string &adapter) {
    // Built on Slot, so the same arguments give the same index and adapter as the slot that
    // appeared, and the view changes that row.
    TStationSlot slot = Slot(index, adapter);
    slot.State = TSlotState::ssRunning;
    slot.Row.State = qx715::TRowState::rsRunning;
    slot.Row.TracePath = "/tmp/traces/debug-" + adapter + ".log";
    slot.Row.Total = 20000;
    slot.Row.Started = qx715::TClock::now();
    return slot;
}

// A row without a brush gives an invalid QColor, which equals no valid colour, so an uncoloured
// row cannot pass for a coloured one.
QColor Background(const TStationModel &model, int row) {
    const QVariant brush = model.data(model.index(row, 0), Qt::BackgroundRole);
    return brush.isValid() ? brush.value<QBrush>().color() : QColor();
}

} // namespace

// The tests play the station's core: they fill in slots and tallies by hand, hand them to the
// bridge's view and read the model, labels and notes. A change need not have arrived when the call
// returns, so the first check after a call waits with QTRY_ and the plain ones after it rely on
// that wait.
class TStationTableTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TStationRig> Rig;

    // Both references point into the current rig and are dead once cleanup has reset it.
    qx715::TStationView &View() { return Rig->frmStation->Bridge().View(); }
    TStationModel &Model() { return Rig->frmStation->Model(); }

private slots:
    // Qt Test calls this before each test function and each data row, so every case starts with an
    // empty table and the first slot to appear is row 0.
    void init() { Rig = std::make_unique<TStationRig>(); }
    void cleanup() { Rig.reset(); }

    void rowsFollowTheStationNewestOnTop() {
        TStationSlot a = Slot(0, "usb-A");
        View().Appeared(a);
        QTRY_COMPARE(Model().rowCount(), 1);
        QCOMPARE(Rig->Cell(0, TStationModel::colPort), QString("usb-A"));
        QCOMPARE(Rig->Cell(0, TStationModel::colStep), QString("检测设备"));
        QCOMPARE(Rig->Cell(0, TStationModel::colResult), QString());

        // The second device takes row 0 and pushes usb-A down, so from here on usb-A is read in
        // row 1.
        TStationSlot b = Slot(1, "usb-B");
        View().Appeared(b);
        QTRY_COMPARE(Model().rowCount(), 2);
        QCOMPARE(Rig->Cell(0, TStationModel::colPort), QString("usb-B"));

        a = Running(0, "usb-A");
        View().Started(a);
        a.Row.Done = 5000;
        View().Progress(a);
        a.Row.Retries = 2;
        View().Retry(a, qx715::TJobRetry{0x2E, 0x100, 2, false});
        // 5000 of 20000 is 25.0 % in the step's text and 250 in the bar's per-mille role.
        QTRY_COMPARE(Rig->Cell(1, TStationModel::colStep), QString("更新程序 25.0%"));
        QCOMPARE(Model().rowCount(), 2); // changed in place, not added
        QCOMPARE(
            Model().data(Model().index(1, TStationModel::colProgress), TStationModel::PerMilleRole),
            QVariant(250));
        QCOMPARE(Rig->Cell(1, TStationModel::colRetries), QString("2"));
        // A request the answer rule sent again on purpose is no retry: said apart, on hover.
        a.Row.Resends = 1;
        View().Retry(a, qx715::TJobRetry{0x2E, 0x200, 2, true});
        // The count reads 2 before and after this call, so it cannot show that the resend has
        // arrived. The wait is on the tooltip, and only then does the check below prove that the
        // count was left alone.
        QTRY_VERIFY(Model()
                        .data(Model().index(1, TStationModel::colRetries), Qt::ToolTipRole)
                        .toString()
                        .contains("重发 1 次"));
        QCOMPARE(Rig->Cell(1, TStationModel::colRetries), QString("2"));

        // The slot's state and its row's state are separate fields, and both must be moved on by
        // hand, as no job is there to do it.
        a.State = TSlotState::ssDone;
        a.Row.State = qx715::TRowState::rsDone;
        a.Row.Done = 20000;
        View().Ended(a);
        // This slot ends without ever having been started: the probe turned it down, so it gets a
        // result but no job.
        b.State = TSlotState::ssNotInstrument;
        View().Ended(b);
        QTRY_COMPARE(Rig->Cell(1, TStationModel::colResult), QString("已完成"));
        QCOMPARE(Rig->Cell(0, TStationModel::colResult), QString("非本仪器"));
        QCOMPARE(Background(Model(), 1), RowColour(qx715::TSlotOutcome::soOk));
        QCOMPARE(Background(Model(), 0), RowColour(qx715::TSlotOutcome::soNotInstrument));
        // A device that got no job has no bar and no retry count.
        QVERIFY(
            !Model()
                 .data(Model().index(0, TStationModel::colProgress), TStationModel::PerMilleRole)
                 .isValid());
        QCOMPARE(Rig->Cell(0, TStationModel::colRetries), QString());
    }

    // Each outcome and hold reason, from the one slot, through each front-end's one place: the
    // log's word, the terminal's text, the window's text and colour.
    void everyOutcomeHasItsWordsAndColour_data() {
        // The columns must stand in the order of the values in each row below, with exactly their
        // types, or Qt Test stops the run. The hold reason travels as an int and is cast back in
        // the test.
        QTest::addColumn<TSlotState>("state");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("hold");        // a qx715::THoldReason
        QTest::addColumn<int>("refusedBaud"); // the rate the port would not take; 0: none
        QTest::addColumn<QString>("logWord");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QColor>("colour");
        // Written out instead of taken from RowColour, so a change to the window's colours fails
        // here; the other tests only compare the table with RowColour.
        const QColor green(0xC8, 0xF0, 0xC8), red(0xF8, 0xC0, 0xC0), grey(0xD8, 0xD8, 0xD8);
        const int none = int(qx715::THoldReason::hrNone);
        QTest::newRow("done") << TSlotState::ssDone << false << 0 << none << 0 << "ok"
                              << "ok"
                              << "更新程序"
                              << "已完成" << green;
        QTest::newRow("no answer mid-job")
            << TSlotState::ssFailed << false << -2 << none << 0 << "failed"
            << "FAILED (exit 12)"
            << "更新程序"
            << "错误：通讯错误" << red;
        // Beside the row above, this shows the job's code reaching the terminal as an exit status:
        // -2 gives exit 12, -3 gives exit 13.
        QTest::newRow("no programming mode")
            << TSlotState::ssFailed << false << -3 << none << 0 << "failed"
            << "FAILED (exit 13)"
            << "更新程序"
            << "错误：无法下载" << red;
        // State and code are those of the job that got no answer. Only the refused rate differs,
        // and it changes the window's words while the log and the terminal keep theirs.
        QTest::newRow("rate the port would not take")
            << TSlotState::ssFailed << false << -2 << none << 4684 << "failed"
            << "FAILED (exit 12)"
            << "更新程序"
            << "错误：串口不支持波特率 4684" << red;
        // The state is still ssFailed; the Cancelled flag alone turns the words into cancelled
        // ones, and the terminal then names no exit status.
        QTest::newRow("cancelled") << TSlotState::ssFailed << true << -1 << none << 0 << "cancelled"
                                   << "cancelled"
                                   << "更新程序"
                                   << "已取消" << red;
        // The code is -2, as for a missing answer, but the state decides: the operator reads that
        // the device was pulled out, not that communication failed.
        QTest::newRow("unplugged")
            << TSlotState::ssUnplugged << false << -2 << none << 0 << "unplugged"
            << "unplugged"
            << "更新程序"
            << "错误：设备已拔出" << red;
        // From here on no job ran. The code 0 does not mean success; the words come from the state
        // and, for a held slot, from its reason.
        QTest::newRow("not the instrument")
            << TSlotState::ssNotInstrument << false << 0 << none << 0 << "not the instrument"
            << "not the instrument"
            << "已检测"
            << "非本仪器" << grey;
        QTest::newRow("no answer to the probe")
            << TSlotState::ssNoAnswer << false << 0 << none << 0 << "no answer"
            << "no answer (not the instrument, or still at another rate)"
            << "已检测"
            << "无应答（非本仪器，或波特率不一致）" << grey;
        QTest::newRow("port would not open")
            << TSlotState::ssOpenFailed << false << 0 << none << 0 << "cannot open"
            << "cannot open: Device or resource busy"
            << "打开串口"
            << "错误：无法打开指定串口（端口被占用）" << red;
        // The three held rows share state, log word and colour. Only the hold reason tells them
        // apart, in the terminal's and the window's words.
        QTest::newRow("held for --max")
            << TSlotState::ssHeld << false << 0 << int(qx715::THoldReason::hrMaxReached) << 0
            << "not started"
            << "not started: the --max count was reached"
            << "已检测"
            << "未开始：已达到 --max 数量" << grey;
        QTest::newRow("held for the log")
            << TSlotState::ssHeld << false << 0 << int(qx715::THoldReason::hrLogFailing) << 0
            << "not started"
            << "not started: the station log cannot be written"
            << "已检测"
            << "未开始：日志无法写入" << grey;
        QTest::newRow("held while stopping")
            << TSlotState::ssHeld << false << 0 << int(qx715::THoldReason::hrStopping) << 0
            << "not started"
            << "not started: the station was stopping"
            << "已检测"
            << "未开始：工位已停止" << grey;
    }

    void everyOutcomeHasItsWordsAndColour() {
        QFETCH(TSlotState, state);
        QFETCH(bool, cancelled);
        QFETCH(int, code);
        QFETCH(int, hold);
        QFETCH(int, refusedBaud);
        QFETCH(QString, logWord);
        QFETCH(QString, terminal);
        QFETCH(QString, step);
        QFETCH(QString, result);
        QFETCH(QColor, colour);
        // Only these states follow a job, so only they start from a slot with a trace and a
        // transfer; the others must get their words without either.
        const bool job = state == TSlotState::ssDone || state == TSlotState::ssFailed ||
                         state == TSlotState::ssUnplugged;
        TStationSlot slot = job ? Running(0, "usb-X") : Slot(0, "usb-X");
        // The row has to exist before it can end, so the slot is shown first and takes its outcome
        // afterwards.
        View().Appeared(slot);
        slot.State = state;
        slot.Cancelled = cancelled;
        slot.Present = state != TSlotState::ssUnplugged;
        slot.Hold = static_cast<qx715::THoldReason>(hold);
        // A slot that had no job is given rsFailed too. Its expected grey therefore shows that the
        // slot's own state picks the colour, not the row's.
        slot.Row.State =
            state == TSlotState::ssDone ? qx715::TRowState::rsDone : qx715::TRowState::rsFailed;
        slot.Row.Code = code;
        slot.Row.ExitStatus = qx715::JobExitStatus(qx715::JOB_RESULT_ERROR, code);
        slot.Row.RateRefused = refusedBaud > 0;
        slot.Row.JobBaud = refusedBaud;
        if (state == TSlotState::ssOpenFailed) {
            // The terminal's text repeats this message, so the expected "Device or resource busy"
            // depends on the C library's wording. The window words the cause itself.
            slot.OpenCause = std::make_error_code(std::errc::device_or_resource_busy);
            slot.Detail = slot.OpenCause.message();
        }
        // Only a job that ran to its end keeps its rate; a failed one's says nothing.
        slot.Row.BytesSent = 10000;
        // 10000 bytes in 2 s are 5000 a second, and 5000 / 1024 = 4.88, shown as 4.9 KiB/s. Every
        // case gets these figures, so an empty rate cell comes from the outcome and not from
        // missing numbers.
        slot.Row.Ended = slot.Row.Started + std::chrono::seconds(2); // 5000 bytes a second
        View().Ended(slot);
        QTRY_COMPARE(Rig->Cell(0, TStationModel::colResult), result);
        QCOMPARE(Rig->Cell(0, TStationModel::colRate),
                 state == TSlotState::ssDone ? QString("4.9 KiB/s") : QString());
        QCOMPARE(Rig->Cell(0, TStationModel::colStep), step);
        QCOMPARE(Background(Model(), 0), colour);
        QCOMPARE(QString(qx715::OutcomeLogWord(slot.Outcome())), logWord);
        QCOMPARE(QString::fromStdString(qx715::SlotResultText(slot)), terminal);
        // The system's English stays out of the cell; the tooltip may carry it.
        QVERIFY(!Rig->Cell(0, TStationModel::colResult).contains("busy"));
    }

    void aJobWhoseFileCouldNotBeReadSaysWhy() {
        TStationSlot slot = Running(0, "usb-X");
        View().Appeared(slot);
        slot.State = TSlotState::ssFailed;
        slot.Row.State = qx715::TRowState::rsFailed;
        // The kind marks the cause as one of the file, which gives 无法读取文件, and the error code adds
        // 文件不存在. The English ErrorText may appear in the tooltip only.
        slot.Row.CauseKind = qx715::TCauseKind::ckFile;
        slot.Row.Cause = std::make_error_code(std::errc::no_such_file_or_directory);
        slot.Row.ErrorText = "the file was not sent: it was gone when the job looked for it";
        View().Ended(slot);
        QTRY_COMPARE(Rig->Cell(0, TStationModel::colResult),
                     QString("错误：无法读取文件（文件不存在）"));
        QVERIFY(Model()
                    .data(Model().index(0, TStationModel::colResult), Qt::ToolTipRole)
                    .toString()
                    .contains("it was gone"));
    }

    void aNoteIsShownWholeInChineseWithTheSystemsWordsOnHover() {
        // Longer than a shortened name may be (under 130 characters, see aLongNameIsCut), so a
        // note that cut its subject like a port name would fail.
        const std::string folder = "/media/" + std::string(150, 'x') + "/by-id";
        qx715::TStationWarning warning;
        warning.Kind = qx715::TStationWarningKind::swLogFailing;
        warning.Subject = folder + "/station.csv";
        warning.Detail = "No space left on device";
        warning.Cause = std::make_error_code(std::errc::no_space_on_device);
        std::ostringstream err;
        View().Warn(err, warning);
        QTRY_VERIFY(!Rig->frmStation->NoteMemo->toPlainText().isEmpty());
        const QString shown = Rig->frmStation->NoteMemo->toPlainText();
        QVERIFY2(shown.contains(QString::fromStdString(warning.Subject)), qPrintable(shown));
        QVERIFY(shown.contains("磁盘已满"));
        QVERIFY(!shown.contains("No space"));
        QVERIFY(Rig->frmStation->NoteMemo->toolTip().contains("No space left on device"));
        QVERIFY(err.str().empty()); // the window's words go to the window only
    }

    void tallyAndLogHealth() {
        TStationTally tally;
        tally.Done = 12;
        tally.Failed = 2;
        tally.NotInstrument = 1;
        tally.Running = 3;
        tally.PerHour = 411.6;
        // The slot list is empty: the tally's figures come from the tally passed in, not from
        // counting rows. 411.6 an hour is rounded to 412.
        View().Tick({}, tally);
        QTRY_COMPARE(Rig->frmStation->TallyLabel->text(),
                     QString("成功 12   失败 2   非本仪器 1   进行中 3   每小时 412"));
        QCOMPARE(Rig->frmStation->LogHealthLabel->text(), QString());
        // A negative rate means there is none to show yet, and the label ends in a dash instead of
        // a number.
        tally.PerHour = -1;
        tally.LogKept = 3;
        View().Tick({}, tally);
        QTRY_VERIFY(Rig->frmStation->LogHealthLabel->text().contains("3 行未写入"));
        QVERIFY(Rig->frmStation->TallyLabel->text().endsWith("每小时 -"));
        QVERIFY(Rig->frmStation->LogHealthLabel->styleSheet().contains("#C00000"));
        // With no line waiting any more, the warning has to go by itself at the next tick.
        tally.LogKept = 0;
        View().Tick({}, tally);
        QTRY_COMPARE(Rig->frmStation->LogHealthLabel->text(), QString());
    }

    void doubleClickOpensTheTraceFolder() {
        QStringList opened;
        bool opens = true;
        // Stands in for the file manager: it records the folder and reports whether it opened. It
        // refers to this function's locals, so no double click may reach the window after the test
        // returns.
        Rig->frmStation->SetFolderOpener([&](const QString &folder) {
            opened << folder;
            return opens;
        });
        TStationSlot probing = Slot(1, "usb-probing");
        TStationSlot job = Running(0, "usb-job");
        View().Appeared(job);
        // Appears last and so takes row 0; the job's row is 1.
        View().Appeared(probing);
        QTRY_COMPARE(Model().rowCount(), 2);
        Rig->frmStation->show();
        // The clicks aim at the cells' places on screen, which are settled only once the window is
        // shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(Rig->frmStation.get()));
        QWidget *cells = Rig->frmStation->Table->viewport();
        const auto centre = [&](int row) {
            return Rig->frmStation->Table->visualRect(Model().index(row, 0)).center();
        };
        // A device without a job has no trace: nothing opens.
        const auto doubleClick = [&](int row) {
            // A plain click goes first, so the row has already been pressed when the double click
            // comes, as with a real mouse.
            QTest::mouseClick(cells, Qt::LeftButton, {}, centre(row));
            QTest::mouseDClick(cells, Qt::LeftButton, {}, centre(row));
        };
        doubleClick(0);
        QCOMPARE(opened, QStringList());
        doubleClick(1);
        // As the system writes the trace's folder ("Z:/tmp/traces" under wine).
        const QString folder = QFileInfo("/tmp/traces/debug-usb-job.log").absolutePath();
        QCOMPARE(opened, QStringList{folder});
        QVERIFY(Rig->frmStation->NoteMemo->toPlainText().isEmpty());
        // No file manager to open it with: 提示 says so, and where the trace is.
        opens = false;
        doubleClick(1);
        // The opener was asked again; its false answer is what brings up the note.
        QCOMPARE(opened.size(), 2);
        const QString note = Rig->frmStation->NoteMemo->toPlainText();
        QVERIFY2(note.contains("没有可用的文件管理器") && note.contains(folder), qPrintable(note));
    }

    // The row's colour tells what happened; selecting the row must not hide it.
    void aSelectedRowKeepsItsColour() {
        TStationSlot slot = Slot(0, "usb-stranger");
        View().Appeared(slot);
        slot.State = TSlotState::ssNotInstrument;
        View().Ended(slot);
        QTRY_COMPARE(Rig->Cell(0, TStationModel::colResult), QString("非本仪器"));
        Rig->frmStation->show();
        QVERIFY(QTest::qWaitForWindowExposed(Rig->frmStation.get()));
        TStationTable *table = Rig->frmStation->Table;
        // The retries cell of a device without a job is empty: only its background shows.
        const QRect cell = table->visualRect(Model().index(0, TStationModel::colRetries));
        // Paints the table anew at each call and reads the pixel in the middle of the cell, so it
        // tells what is drawn and not what the model says.
        const auto shown = [&] {
            return table->viewport()->grab().toImage().pixelColor(cell.center());
        };
        QCOMPARE(shown(), RowColour(qx715::TSlotOutcome::soNotInstrument));
        table->selectRow(0);
        // Without a selection in place the next check would pass and prove nothing.
        QVERIFY(table->selectionModel()->isRowSelected(0, {}));
        QCOMPARE(shown(), RowColour(qx715::TSlotOutcome::soNotInstrument));
        // The selection is still seen: a frame at the row's edge.
        const QColor edge =
            table->viewport()->grab().toImage().pixelColor(cell.center().x(), cell.top());
        // The frame must have the active window's highlight colour, whether or not the test's
        // window has the focus.
        QCOMPARE(edge, table->palette().color(QPalette::Active, QPalette::Highlight));
    }

    void namesFromOutsideAreShownHarmless_data() {
        // The names are raw bytes, because one of them is not valid UTF-8 and a QString could not
        // carry it into the test unchanged.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("usb-FTDI_FT232R_A1B2-if00-port0")
                               << "usb-FTDI_FT232R_A1B2-if00-port0";
        QTest::newRow("terminal escape") << QByteArray("usb-\x1b[2Jx") << "usb-\\u{001B}[2Jx";
        // The three bytes are U+202E in UTF-8, which would make the rest read backwards: "nib.exe"
        // would look like "exe.bin".
        QTest::newRow("direction override")
            << QByteArray("usb-\xE2\x80\xAEnib.exe") << "usb-\\u{202E}nib.exe";
        // 0xFF cannot occur in UTF-8. It decodes to the replacement character U+FFFD, which is
        // then written as a code as well.
        QTest::newRow("no UTF-8") << QByteArray("usb-\xFF") << "usb-\\u{FFFD}";
        QTest::newRow("Chinese stays") << QByteArray("usb-仪器") << "usb-仪器";
    }

    void namesFromOutsideAreShownHarmless() {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        TStationSlot slot = Slot(0, name.toStdString());
        View().Appeared(slot);
        QTRY_COMPARE(Model().rowCount(), 1);
        QCOMPARE(Rig->Cell(0, TStationModel::colPort), shown);
    }

    void aLongNameIsCut() {
        // Calls the shortening directly, without a row. The test fixes only a bound and the
        // closing ellipsis, so the exact limit may change below 130.
        const QString shown = DisplayName(QString(500, 'x'));
        QVERIFY(shown.size() < 130);
        QVERIFY(shown.endsWith("…"));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TStationTableTest)
#include "StationTableTest.moc"
