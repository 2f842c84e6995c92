// 停止 and 开始 of the station window against qx715-sim processes in a watched folder: a stop
// asks whether running jobs end or are cancelled; a start with nothing changed flashes only the
// instruments that came meanwhile, never one still attached (no second job, row or trace); a
// start after a change is a new run that asks first and opens with a row in the log. And what
// tells the two apart: the changes between two runs, in the log's words.
#include "StationSims.h"
#include "StationSupport.h"

#include "ui/station/StationModel.h"
#include "ui/station/StationRun.h"
#include "ui/station/StationStrip.h"
#include "ui/station/StationTexts.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int IMAGE_SIZE = 24576;

} // namespace

class TStationStopStartTest : public QObject {
    Q_OBJECT

private slots:
    void runChangesNameWhatChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("logText");
        QTest::newRow("nothing") << ""
                                 << "";
        QTest::newRow("job") << "job"
                             << "a new run: the job changed";
        QTest::newRow("file") << "file"
                              << "a new run: the file changed";
        QTest::newRow("content") << "content"
                                 << "a new run: the file's content changed";
        QTest::newRow("rate") << "rate"
                              << "a new run: the rate changed";
        QTest::newRow("rate, spaces only") << "rate spaces"
                                           << "";
        QTest::newRow("watched folder") << "folder"
                                        << "a new run: the ports changed";
        QTest::newRow("fixed ports") << "ports"
                                     << "a new run: the ports changed";
        QTest::newRow("log") << "log"
                             << "a new run: the record settings changed";
        QTest::newRow("station and trace") << "station trace"
                                           << "a new run: the record settings changed";
        QTest::newRow("file and rate and log")
            << "file rate log"
            << "a new run: the file, the rate and the record settings changed";
    }
    void runChangesNameWhatChanged() {
        QFETCH(QString, change);
        QFETCH(QString, logText);
        TStationRunKey before;
        before.Choice.File = "/line/fw.bin";
        before.Choice.Log = "/line/station.csv";
        before.Choice.WatchFolder = "/dev/serial/by-id";
        before.Choice.FixedPorts = {"/dev/ttyUSB0"};
        before.Sha256 = QString(64, 'a');
        TStationRunKey now = before;
        const QStringList words = change.split(' ', Qt::SkipEmptyParts);
        if (words.contains("job"))
            now.Choice.Job = TStationJob::sjDownload;
        if (words.contains("file"))
            now.Choice.File = "/line/fw2.bin";
        if (words.contains("content") || words.contains("file"))
            now.Sha256 = QString(64, 'b');
        if (words.contains("rate"))
            now.Choice.BaudText = words.contains("spaces") ? " 115200 " : "57600";
        if (words.contains("folder"))
            now.Choice.WatchFolder = "/line/by-id";
        if (words.contains("ports")) {
            before.Choice.Ports = now.Choice.Ports = TStationPorts::spFixed;
            now.Choice.FixedPorts = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
        }
        if (words.contains("log"))
            now.Choice.Log = "/line/other.csv";
        if (words.contains("station"))
            now.Choice.Station = "线 2";
        if (words.contains("trace"))
            now.Choice.Trace = "/line/traces";
        const unsigned changes = RunChanges(before, now);
        QCOMPARE(QString::fromStdString(RunChangeLogText(changes)), logText);
        QCOMPARE(changes == rcNone, logText.isEmpty());
        if (changes != rcNone)
            QVERIFY(NewRunQuestion(changes, true, 3).contains("仍接着的 3 台仪器"));
    }

    // 停止 with a job running asks, lets it end and starts none; 开始 with nothing changed
    // flashes the one plugged in meanwhile and none of those still attached: no second job, no
    // second row, no second trace.
    void aStopAndAStartFlashNothingTwice() {
        TExeDir dir;
        QDir(dir.Path()).mkpath("by-id");
        const QByteArray image = ToBytes(ValidImage(IMAGE_SIZE, 8));
        dir.Write("fw.bin", image);
        const QString memories[] = {"done.bin", "running.bin", "later.bin"};
        QProcess sims[3];
        const auto plug = [&](int n, bool paced) {
            QStringList args = {"--link", dir.File("by-id/" + Adapter(n)), "--program-out",
                                dir.File(memories[n])};
            if (paced)
                args << "--paced";
            sims[n].start(QX715_SIM_EXE, args);
            return sims[n].waitForStarted();
        };
        QVERIFY(plug(0, false));
        TStationRig rig(WatchedStart(dir));
        TfrmStation &w = *rig.frmStation;
        const TStationModel &model = w.Model();
        const auto rowOf = [&](int n) -> const TStationRow * {
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.RowAt(r).Adapter == Adapter(n))
                    return &model.RowAt(r);
            return nullptr;
        };
        const auto outcomeOf = [&](int n) {
            return rowOf(n) ? rowOf(n)->Outcome : qx715::TSlotOutcome::soPending;
        };
        QTRY_COMPARE_WITH_TIMEOUT(outcomeOf(0), qx715::TSlotOutcome::soOk, 20000);
        QVERIFY(plug(1, true));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(1) && rowOf(1)->Done > 0, 20000);

        QSignalSpy stopped(&w, &TfrmStation::StationStopped);
        QSignalSpy ended(&w, &TfrmStation::StationEnded);
        rig.Dialogs.Choices = {0}; // let it end
        w.StopButtonClick();
        QCOMPARE(rig.Dialogs.Questions.size(), 1);
        QVERIFY(w.StateLabel->text().startsWith("正在停止"));
        // Plugged in while the station stops: probed, and held for the start.
        QVERIFY(plug(2, false));
        QTRY_COMPARE_WITH_TIMEOUT(outcomeOf(2), qx715::TSlotOutcome::soNotStarted, 5000);
        QCOMPARE(ResultText(*rowOf(2)), QString("未开始：工位已停止"));
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 20000);
        QCOMPARE(outcomeOf(1), qx715::TSlotOutcome::soOk);
        QVERIFY(rowOf(2)->TracePath.isEmpty()); // no job yet

        w.StartButtonClick();
        QCOMPARE(rig.Dialogs.Questions.size(), 1); // nothing changed: no question
        QTRY_COMPARE_WITH_TIMEOUT(outcomeOf(2), qx715::TSlotOutcome::soOk, 20000);
        // Once more: all three are done and attached, and nothing starts.
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 2, 5000);
        w.StartButtonClick();
        QTest::qWait(1500);
        QCOMPARE(model.rowCount(), 3);
        for (int n = 0; n < 3; ++n)
            QCOMPARE(outcomeOf(n), qx715::TSlotOutcome::soOk);
        QCOMPARE(rig.Dialogs.Questions.size(), 1);
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 3, 5000);
        QCOMPARE(ended.size(), 0);
        QVERIFY(!w.close());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(ended[0][0].toInt(), 0);
        for (QProcess &sim : sims) {
            Signal(sim, SIGINT);
            QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished(5000));
        }

        for (const QString &memory : memories)
            QCOMPARE(dir.Read(memory).left(IMAGE_SIZE), image);
        const QStringList lines = QString::fromUtf8(dir.Read("station.csv")).trimmed().split('\n');
        QCOMPARE(lines.size(), 4); // the header and one row for each instrument
        for (int n = 0; n < 3; ++n)
            QCOMPARE(lines.filter(Adapter(n)).size(), 1);
        for (const QString &line : lines.mid(1))
            QVERIFY2(line.contains(",ok,"), qPrintable(line));
        QCOMPARE(QDir(dir.File("traces")).entryList(QDir::Files).size(), 3);
    }

    // 停止 that cancels: the job ends cancelled and is logged so; 开始 with the same settings
    // leaves the instrument as it is; 开始 with another rate is a new run, which asks before it
    // flashes the instrument still attached, and the log marks it.
    void aStopThatCancelsThenANewRunAsksAndFlashesAgain() {
        TExeDir dir;
        QDir(dir.Path()).mkpath("by-id");
        const QByteArray image = ToBytes(ValidImage(IMAGE_SIZE, 5));
        dir.Write("fw.bin", image);
        QProcess sim;
        sim.start(QX715_SIM_EXE, {"--paced", "--link", dir.File("by-id/" + Adapter(0)),
                                  "--program-out", dir.File("memory.bin")});
        QVERIFY(sim.waitForStarted());
        TStationRig rig(WatchedStart(dir));
        TfrmStation &w = *rig.frmStation;
        const TStationModel &model = w.Model();
        QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() == 1 && model.RowAt(0).Done > 0, 20000);
        QSignalSpy stopped(&w, &TfrmStation::StationStopped);
        QSignalSpy ended(&w, &TfrmStation::StationEnded);
        rig.Dialogs.Choices = {1}; // cancel the job
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 5000);
        QCOMPARE(model.RowAt(0).Outcome, qx715::TSlotOutcome::soCancelled);
        QVERIFY(dir.Read("memory.bin").left(IMAGE_SIZE) != image);

        w.StartButtonClick();
        QTest::qWait(1000);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.RowAt(0).Outcome, qx715::TSlotOutcome::soCancelled);
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 2, 5000);

        TStationChoice choice = w.Strip->Choice();
        choice.BaudText = "57600";
        w.Strip->SetChoice(choice);
        rig.Dialogs.Answers = {false};
        w.StartButtonClick();
        QCOMPARE(rig.Dialogs.Questions.size(), 2);
        QVERIFY2(rig.Dialogs.Questions[1].contains("仍接着的 1 台仪器"),
                 qPrintable(rig.Dialogs.Questions[1]));
        QVERIFY(w.Stopped());
        rig.Dialogs.Answers = {true};
        w.StartButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            model.rowCount() == 1 && model.RowAt(0).Outcome == qx715::TSlotOutcome::soOk, 30000);
        QVERIFY(w.NoteMemo->toPlainText().startsWith("第 2 轮开始：波特率已更改"));
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 3, 5000);
        QVERIFY(!w.close());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 5000);
        Signal(sim, SIGINT);
        QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished(5000));

        QCOMPARE(dir.Read("memory.bin").left(IMAGE_SIZE), image);
        const QStringList lines = QString::fromUtf8(dir.Read("station.csv")).trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[1].contains(Adapter(0) + ",") && lines[1].contains(",cancelled,"),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(",new run,0,a new run: the rate changed,"),
                 qPrintable(lines[2]));
        QVERIFY2(lines[3].contains(Adapter(0) + ",") && lines[3].contains(",ok,"),
                 qPrintable(lines[3]));
    }
};

QTEST_MAIN(TStationStopStartTest)
#include "StationStopStartTest.moc"
