// The station window's settings: locked and unlocked, refused before anything starts when they
// cannot work, kept in QX715-station.ini, and given on a shortcut's command line.
#include "StationSupport.h"

#include "ui/station/StationBridge.h"
#include "ui/station/StationModel.h"
#include "ui/station/StationOptions.h"
#include "ui/station/StationSettings.h"
#include "ui/station/StationStrip.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A choice that passes every check: a valid image, a log and a trace folder that can be
// written, a watched folder (empty).
TStationChoice GoodChoice(const TExeDir &dir) {
    dir.Write("fw.bin", ToBytes(ValidImage(2048)));
    QDir(dir.Path()).mkpath("by-id");
    TStationChoice choice;
    choice.File = dir.File("fw.bin");
    choice.BaudText = "115200";
    choice.Log = dir.File("station.csv");
    choice.Trace = dir.File("traces");
    choice.WatchFolder = dir.File("by-id");
    return choice;
}

TStationStart StartWith(const TStationChoice &choice, bool lock = false) {
    TStationStart start;
    start.Choice = choice;
    start.Lock = lock;
    return start;
}

} // namespace

class TStationWindowTest : public QObject {
    Q_OBJECT

private slots:
    void lockKeepsTheSettingsButNotStartAndStop() {
        TStationRig rig;
        TfrmStation &w = *rig.frmStation;
        QVERIFY(w.Strip->isEnabled());
        QTest::mouseClick(w.LockButton, Qt::LeftButton);
        QVERIFY(w.Locked());
        QVERIFY(!w.Strip->FileEdit->isEnabled());
        QVERIFY(!w.Strip->BaudCombo->isEnabled());
        QVERIFY(!w.Strip->FixedRadio->isEnabled());
        QVERIFY(w.StartButton->isEnabled());
        QCOMPARE(w.LockButton->text(), QString("解锁"));
        QVERIFY(rig.Dialogs.Questions.isEmpty()); // locking asks nothing

        rig.Dialogs.Answers = {false};
        QTest::mouseClick(w.LockButton, Qt::LeftButton);
        QCOMPARE(rig.Dialogs.Questions.size(), 1);
        QVERIFY(w.Locked());
        rig.Dialogs.Answers = {true};
        QTest::mouseClick(w.LockButton, Qt::LeftButton);
        QVERIFY(!w.Locked());
        QVERIFY(w.Strip->FileEdit->isEnabled());
        QCOMPARE(w.LockButton->text(), QString("锁定"));
    }

    void lockedFromTheShortcutStaysLocked() {
        TStationRig rig(StartWith({}, true));
        TfrmStation &w = *rig.frmStation;
        QVERIFY(w.Locked());
        QVERIFY(!w.Strip->isEnabled());
        QVERIFY(!w.LockButton->isEnabled());
        rig.Dialogs.Answers = {true};
        w.LockButtonClick();
        QVERIFY(w.Locked());
        QVERIFY(rig.Dialogs.Questions.isEmpty());
    }

    void lockedStationStartsAndStops() {
        TExeDir dir;
        TStationRig rig(StartWith(GoodChoice(dir), true));
        rig.WatchOnly();
        TfrmStation &w = *rig.frmStation;
        QSignalSpy stopped(&w, &TfrmStation::StationStopped);
        QSignalSpy ended(&w, &TfrmStation::StationEnded);
        QTest::mouseClick(w.StartButton, Qt::LeftButton);
        QVERIFY2(rig.Dialogs.Boxes().empty(),
                 qPrintable(rig.Dialogs.Boxes().empty() ? "" : rig.Dialogs.Boxes()[0].Text));
        QVERIFY(w.Running());
        QVERIFY(w.StopButton->isEnabled());
        QVERIFY(!w.StartButton->isEnabled());
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(w.StopButton, Qt::LeftButton);
        QVERIFY(!w.StopButton->isEnabled());
        // Nothing runs: no question, and the station stops at once and waits for 开始.
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 2000);
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(rig.Dialogs.Questions.isEmpty());
        QVERIFY(w.Stopped());
        QCOMPARE(ended.size(), 0);
        QVERIFY(w.Locked());
        QVERIFY(!w.Strip->isEnabled());
        QVERIFY(w.StartButton->isEnabled());
        QVERIFY(w.StateLabel->text().startsWith("已停止"));
        // The log was opened before the start: it has its header.
        QVERIFY(dir.Read("station.csv").contains("time,local_time,station"));
        // A close ends the stopped run.
        QVERIFY(!w.close());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
        QCOMPARE(ended[0][0].toInt(), 0);
        QVERIFY(!w.Running());
    }

    // A device being probed is no job: 停止 and the close ask nothing, and the stop does not wait
    // for its probe. (A port that is not there yet is tried again for a while, as after a plug.)
    void aProbeIsNoJobToAskAbout() {
        TExeDir dir;
        TStationRig rig(StartWith(GoodChoice(dir)));
#ifdef Q_OS_WIN
        rig.WatchOnly({"COM97"});
#else
        rig.WatchOnly({dir.File("ttyNotYet")});
#endif
        TfrmStation &w = *rig.frmStation;
        QSignalSpy stopped(&w, &TfrmStation::StationStopped);
        QSignalSpy ended(&w, &TfrmStation::StationEnded);
        w.StartButtonClick();
        QTRY_VERIFY_WITH_TIMEOUT(w.TallyLabel->text().contains("进行中 1"), 2000);
        QVERIFY(w.Model().RowAt(0).Probing);
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 2000);
        QVERIFY(!w.close());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
        QVERIFY2(rig.Dialogs.Questions.isEmpty(), qPrintable(rig.Dialogs.Questions.join(" | ")));
    }

    // 停止 then 开始 with nothing changed goes on with the same run; with a setting changed a
    // new run begins, says so and marks the log (with nothing attached, without a question).
    void aStartAfterAStopGoesOnOrBeginsANewRun_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("why");
        QTest::newRow("nothing") << ""
                                 << "";
        QTest::newRow("rate") << "rate"
                              << "a new run: the rate changed";
        QTest::newRow("file replaced") << "content"
                                       << "a new run: the file's content changed";
        QTest::newRow("station and rate") << "station and rate"
                                          << "a new run: the rate and the record settings changed";
    }
    void aStartAfterAStopGoesOnOrBeginsANewRun() {
        QFETCH(QString, change);
        QFETCH(QString, why);
        TExeDir dir;
        TStationRig rig(StartWith(GoodChoice(dir)));
        rig.WatchOnly();
        TfrmStation &w = *rig.frmStation;
        QSignalSpy stopped(&w, &TfrmStation::StationStopped);
        QSignalSpy ended(&w, &TfrmStation::StationEnded);
        w.StartButtonClick();
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 2000);
        TStationChoice choice = w.Strip->Choice();
        if (change.contains("rate"))
            choice.BaudText = "57600";
        if (change.contains("station"))
            choice.Station = "线 2";
        if (change == "content")
            dir.Write("fw.bin", ToBytes(ValidImage(2048, 7)));
        w.Strip->SetChoice(choice);
        w.StartButtonClick();
        QVERIFY(rig.Dialogs.Questions.isEmpty());
        if (why.isEmpty()) {
            QVERIFY(w.StateLabel->text().startsWith("运行中"));
            QCOMPARE(ended.size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
            QTRY_VERIFY(w.StateLabel->text().startsWith("运行中"));
            QVERIFY2(w.NoteMemo->toPlainText().startsWith("第 2 轮开始："),
                     qPrintable(w.NoteMemo->toPlainText()));
        }
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 2, 2000);
        QVERIFY(!w.close());
        QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 2000);
        // The header once; the new run's row only when one began, with the new settings.
        const QStringList lines = QString::fromUtf8(dir.Read("station.csv")).trimmed().split('\n');
        QCOMPARE(lines.size(), why.isEmpty() ? 1 : 2);
        if (!why.isEmpty()) {
            const QStringList fields = lines[1].trimmed().split(',');
            QCOMPARE(fields.size(), lines[0].trimmed().split(',').size());
            QVERIFY2(lines[1].contains(",new run,0," + why + ","), qPrintable(lines[1]));
            const QString sha256 =
                QCryptographicHash::hash(dir.Read("fw.bin"), QCryptographicHash::Sha256).toHex();
            QVERIFY2(lines[1].contains(sha256), qPrintable(lines[1]));
        }
    }

    void badSettingsAreRefusedBeforeAnythingStarts_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no file") << "no file"
                                 << "请选择程序文件";
        QTest::newRow("missing file") << "missing file"
                                      << "不存在";
        QTest::newRow("file is a folder") << "folder file"
                                          << "是文件夹，不是文件";
        QTest::newRow("length field") << "short image"
                                      << "程序文件长度错误";
        QTest::newRow("word sum") << "bad sum"
                                  << "程序文件校验和错误";
        QTest::newRow("empty data") << "empty data"
                                    << "是空的";
        QTest::newRow("rate too slow") << "rate 2400"
                                       << "波特率 2400 无法使用";
        QTest::newRow("rate no number") << "rate abc"
                                        << "波特率 abc 无法使用";
        QTest::newRow("log of no format") << "log.txt"
                                          << "请使用 .csv 文件";
        QTest::newRow("log unwritable") << "log in a file"
                                        << "无法写入";
        QTest::newRow("trace is a file") << "trace file"
                                         << "不是文件夹";
        QTest::newRow("fixed list without a port") << "fixed ports"
                                                   << "请至少选择一个端口";
        QTest::newRow("watched folder is a file") << "watch file"
                                                  << "不是文件夹";
        QTest::newRow("log of another version") << "old log"
                                                << "表头与本版本不同";
        QTest::newRow("log is a folder") << "log folder"
                                         << "不是普通文件";
    }

    void badSettingsAreRefusedBeforeAnythingStarts() {
        QFETCH(QString, what);
        QFETCH(QString, shown);
        TExeDir dir;
        TStationChoice choice = GoodChoice(dir);
        std::vector<std::uint8_t> image = ValidImage(2048);
        if (what == "no file")
            choice.File.clear();
        if (what == "missing file")
            choice.File = dir.File("none.bin");
        if (what == "short image") {
            image.resize(1000);
            dir.Write("fw.bin", ToBytes(image));
        }
        if (what == "bad sum") {
            image[100] ^= 0x01;
            dir.Write("fw.bin", ToBytes(image));
        }
        if (what == "empty data") {
            choice.Job = TStationJob::sjDownload;
            dir.Write("lines.bin", {});
            choice.File = dir.File("lines.bin");
        }
        if (what == "rate 2400")
            choice.BaudText = "2400";
        if (what == "rate abc")
            choice.BaudText = "abc";
        if (what == "log.txt")
            choice.Log = dir.File("log.txt");
        if (what == "log in a file") {
            dir.Write("plain", "x");
            choice.Log = dir.File("plain/station.csv");
        }
        if (what == "trace file") {
            dir.Write("tracefile", "x");
            choice.Trace = dir.File("tracefile");
        }
        if (what == "fixed ports") {
            choice.Ports = TStationPorts::spFixed;
            choice.FixedPorts = {};
        }
        if (what == "folder file") {
            QDir(dir.Path()).mkpath("fw-folder.bin");
            choice.File = dir.File("fw-folder.bin");
        }
        if (what == "watch file") {
            dir.Write("not-a-folder", "x");
            choice.WatchFolder = dir.File("not-a-folder");
        }
        if (what == "old log") {
            dir.Write("old.csv", "time,station,port\r\n");
            choice.Log = dir.File("old.csv");
        }
        if (what == "log folder") {
            QDir(dir.Path()).mkpath("logdir.csv");
            choice.Log = dir.File("logdir.csv");
        }

        TStationRig rig(StartWith(choice));
        QTest::mouseClick(rig.frmStation->StartButton, Qt::LeftButton);
        QCOMPARE(rig.Dialogs.Boxes().size(), std::size_t(1));
        QCOMPARE(rig.Dialogs.Boxes()[0].Caption, QString("食品安全检测仪 - 生产"));
        const QString text = rig.Dialogs.Boxes()[0].Text;
        QVERIFY2(text.contains(shown), qPrintable(text));
        // The operator reads Chinese: no English word outside the paths and names it shows.
        const QStringList english = EnglishWords(
            text, {choice.File, choice.Log, choice.Trace, choice.WatchFolder, choice.BaudText});
        QVERIFY2(english.isEmpty(), qPrintable(text + " | " + english.join(' ')));
        QVERIFY(!rig.frmStation->Running());
        QVERIFY(rig.frmStation->StartButton->isEnabled());
        // Refused before the log would be opened, or by its opening.
        if (what != "trace file")
            QVERIFY(!QFile::exists(dir.File("station.csv")));
    }

    void theFileLineKnowsTheApprovedFile() {
        TExeDir dir;
        const QByteArray image = ToBytes(ValidImage(2048));
        dir.Write("fw.bin", image);
        const QString hash = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
        const struct {
            QString Approved;
            TFileApproval Approval;
        } cases[] = {
            {"", TFileApproval::faNotChecked},
            {hash, TFileApproval::faApproved},
            {hash.toUpper(), TFileApproval::faApproved},
            {QString(64, 'a'), TFileApproval::faNotApproved},
            {"12ab", TFileApproval::faBadHash},
        };
        for (const auto &c : cases) {
            const TStationFileFacts facts = DescribeStationFile(dir.File("fw.bin"), c.Approved);
            QCOMPARE(facts.Sha256, hash);
            QCOMPARE(int(facts.Approval), int(c.Approval));
        }
    }

    void startFromTheShortcutWithBadSettingsShowsTheBox() {
        TExeDir dir;
        TStationChoice choice = GoodChoice(dir);
        choice.BaudText = "300";
        TStationStart start = StartWith(choice);
        start.Start = true;
        TStationRig rig(start);
        QTRY_COMPARE(rig.Dialogs.Boxes().size(), std::size_t(1));
        QVERIFY(!rig.frmStation->Running());
    }

    void settingsAreKeptWithTheFileBytesAround() {
        TExeDir dir;
        const QString ini = dir.File(STATION_INI_FILE);
        dir.Write(STATION_INI_FILE,
                  "\xEF\xBB\xBF; 工位 2" + INI_EOL + "[OTHER]" + INI_EOL + "KEY=1" + INI_EOL);
        TStationChoice choice;
        choice.Job = TStationJob::sjDownload;
        choice.File = "数据/lines.bin";
        choice.BaudText = "57600";
        choice.Station = "线 2";
        choice.Log = "station.jsonl";
        choice.Trace = "traces";
        choice.Ports = TStationPorts::spFixed;
        choice.FixedPorts = {"/dev/ttyUSB0", "/dev/serial/by-id/usb-a;b=c"};
        QVERIFY(WriteStationSettings(ini, choice));
        QCOMPARE(ReadStationSettings(ini, {}), choice);
        const QByteArray bytes = dir.Read(STATION_INI_FILE);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF; 工位 2" + INI_EOL + "[OTHER]" + INI_EOL + "KEY=1"));
        // A shorter list leaves none of the longer one behind.
        choice.FixedPorts = {"/dev/ttyUSB1"};
        QVERIFY(WriteStationSettings(ini, choice));
        QCOMPARE(ReadStationSettings(ini, {}).FixedPorts, QStringList{"/dev/ttyUSB1"});
        // A name with a line end cannot add a key.
        choice.Station = "a\nJOB=update";
        QVERIFY(WriteStationSettings(ini, choice));
        QCOMPARE(ReadStationSettings(ini, {}).Job, TStationJob::sjDownload);
    }

    void windowKeepsWhatItStartedWith() {
        TExeDir dir;
        const TStationChoice choice = GoodChoice(dir);
        {
            TStationRig rig(StartWith(choice));
            rig.frmStation->Strip->StationEdit->setText("线 7");
            rig.frmStation->close();
            QCOMPARE(ReadStationSettings(rig.frmStation->IniPath(), {}).Station, QString("线 7"));
        }
    }

    void fileFactsShowNameSizeAndHash() {
        TExeDir dir;
        TStationChoice choice = GoodChoice(dir);
        TStationRig rig(StartWith(choice));
        // The image's SHA-256 from the system's tool, not from the code under test.
        QCOMPARE(rig.frmStation->Strip->FileFacts->text(),
                 QString("fw.bin  2,048 字节  SHA-256 ") +
                     QCryptographicHash::hash(dir.Read("fw.bin"), QCryptographicHash::Sha256)
                         .toHex()
                         .left(12));
    }

    void shortcutOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("problem"); // part of it; empty: none
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("lock");
        QTest::newRow("update watched, started, locked")
            << QStringList{"--update", "fw.bin", "--watch", "ids", "--start", "--lock"} << ""
            << "fw.bin" << false << true << true;
        QTest::newRow("download on ports")
            << QStringList{"--download", "d.bin", "--port", "COM3", "--port", "COM4"} << ""
            << "d.bin" << true << false << false;
        QTest::newRow("both jobs") << QStringList{"--update", "a", "--download", "b"} << "--update"
                                   << "" << false << false << false;
        QTest::newRow("watch and ports")
            << QStringList{"--watch", "x", "--port", "COM3"} << "--watch"
            << "" << false << false << false;
        QTest::newRow("unknown option") << QStringList{"--max", "3"} << "max"
                                        << "" << false << false << false;
        QTest::newRow("stray argument") << QStringList{"fw.bin"} << "多余的参数"
                                        << "" << false << false << false;
    }

    void shortcutOptions() {
        QFETCH(QStringList, args);
        QFETCH(QString, problem);
        QFETCH(QString, file);
        QFETCH(bool, fixed);
        QFETCH(bool, start);
        QFETCH(bool, lock);
        TStationChoice saved;
        saved.BaudText = "57600";
        const TStationStart parsed =
            ParseStationOptions(QStringList{"qx715-station"} + args, saved);
        if (!problem.isEmpty()) {
            QVERIFY2(parsed.Problem.contains(problem), qPrintable(parsed.Problem));
            return;
        }
        QCOMPARE(parsed.Problem, QString());
        QCOMPARE(parsed.Choice.File, file);
        QCOMPARE(parsed.Choice.Ports == TStationPorts::spFixed, fixed);
        QCOMPARE(parsed.Choice.BaudText, QString("57600")); // the saved one, not given
        QCOMPARE(parsed.Start, start);
        QCOMPARE(parsed.Lock, lock);
        if (fixed)
            QCOMPARE(parsed.Choice.FixedPorts, (QStringList{"COM3", "COM4"}));
    }
};

QTEST_MAIN(TStationWindowTest)
#include "StationWindowTest.moc"
