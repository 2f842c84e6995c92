// The station window's settings: locked and unlocked (with a password or without), refused before
// anything starts when they cannot work, kept in QX715-station.ini with absolute paths, given on
// a shortcut's command line; the approved file's hash; the strip folded while the station runs.
#include "StationSupport.h"

#include "station/StationView.h"
#include "station/rules/StationSlot.h"
#include "ui/IniFile.h"
#include "ui/station/StationBridge.h"
#include "ui/station/StationModel.h"
#include "ui/station/StationOptions.h"
#include "ui/station/StationPassword.h"
#include "ui/station/StationSettings.h"
#include "ui/station/StationStrip.h"
#include "ui/station/StationTable.h"

#include "station/record/FreeLogName.h"

#include <QApplication>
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
    // The image and the by-id folder must exist before the choice is checked, so they are made
    // here. The log and the trace folder are only named: station.csv does not exist yet, which
    // lets a test tell from its presence whether the log was opened. The paths point into dir, so
    // dir has to outlive the window using them; the tests declare it before the rig.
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

// Start is left as TStationStart sets it. Tests that want the window to start by itself set it to
// true on the result; the others press StartButton.
TStationStart StartWith(const TStationChoice &choice, bool lock = false) {
    TStationStart start;
    start.Choice = choice;
    start.Lock = lock;
    return start;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named like a test plus _data supplies its
// rows. The tests drive a real TfrmStation whose dialogs are scripted: Passwords and Answers are
// filled before a click, and Boxes, Questions and PasswordQuestions are read after it. Fresh
// folders per test, and per pass where a test loops over windows, keep the ini, the log and the
// image of one from reaching another. Stopping and ending arrive through the event loop, so they
// are awaited with a signal spy and not read straight after the call.
class TStationWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Locks, refuses to unlock, unlocks, and then cancels a lock in one window, so each step
    // starts from the state the previous one left. The fields of the strip are checked one by one,
    // because locking must reach the text fields, the list and the radio button while StartButton
    // stays usable.
    void lockKeepsTheSettingsButNotStartAndStop() {
        TStationRig rig;
        TfrmStation &w = *rig.frmStation;
        QVERIFY(w.Strip->isEnabled());
        // One empty string is a password field confirmed with nothing in it, which locks without a
        // password. An empty list, used further down, stands for a cancelled field and leaves the
        // window as it was.
        rig.Dialogs.Passwords = {""}; // no password
        QTest::mouseClick(w.LockButton, Qt::LeftButton);
        QVERIFY(w.Locked());
        QVERIFY(!w.Strip->FileEdit->isEnabled());
        QVERIFY(!w.Strip->BaudCombo->isEnabled());
        QVERIFY(!w.Strip->FixedRadio->isEnabled());
        QVERIFY(!w.Strip->ApprovedEdit->isEnabled());
        QVERIFY(w.StartButton->isEnabled());
        QCOMPARE(w.LockButton->text(), QString("解锁"));
        // An empty result means that the ini holds no password entry. That is what makes the next
        // unlock ask a plain question instead of asking for a password.
        QCOMPARE(ReadStationPassword(w.IniPath()), QString());

        // Without a password, unlocking only asks.
        rig.Dialogs.Answers = {false};
        QTest::mouseClick(w.LockButton, Qt::LeftButton);
        QCOMPARE(rig.Dialogs.Questions.size(), 1);
        QVERIFY(w.Locked());
        rig.Dialogs.Answers = {true};
        QTest::mouseClick(w.LockButton, Qt::LeftButton);
        QVERIFY(!w.Locked());
        QVERIFY(w.Strip->FileEdit->isEnabled());
        QCOMPARE(w.LockButton->text(), QString("锁定"));

        // 取消 in the password field: not locked.
        rig.Dialogs.Passwords = {};
        w.LockButtonClick();
        QVERIFY(!w.Locked());
    }

    // The scripted passwords are taken in order. Setting a new password takes two entries that
    // must agree, and unlocking takes one. The ini is read back between the steps, because the
    // stored entry decides how the next unlock behaves.
    void aPasswordSetWhenLockingIsAskedForWhenUnlocking() {
        TStationRig rig;
        TfrmStation &w = *rig.frmStation;
        // Two different entries: not locked, nothing kept.
        rig.Dialogs.Passwords = {"line-7", "line-8"};
        w.LockButtonClick();
        QVERIFY(!w.Locked());
        QCOMPARE(rig.Dialogs.Boxes().size(), std::size_t(1));
        QVERIFY(rig.Dialogs.Boxes()[0].Text.contains("不一致"));
        QCOMPARE(ReadStationPassword(w.IniPath()), QString());

        rig.Dialogs.Passwords = {"line-7", "line-7"};
        w.LockButtonClick();
        QVERIFY(w.Locked());
        // Kept as a salted hash: not the password, and not the same for the same password.
        const QString entry = ReadStationPassword(w.IniPath());
        // The prefix names the scheme in the stored entry. Since PasswordEntry gives a different
        // result on each of the two calls for the same password, a typed password cannot be
        // checked by making a new entry and comparing the strings; it has to be verified against
        // the stored one.
        QVERIFY2(entry.startsWith("pbkdf2-sha256:"), qPrintable(entry));
        QVERIFY(!rig.Dir.Read(STATION_INI_FILE).contains("line-7"));
        QVERIFY(PasswordEntry("line-7") != PasswordEntry("line-7"));

        // The box about the differing entries is still in the list, so the count is taken now and
        // the wrong password must add exactly one: from 1 to 2.
        const std::size_t boxes = rig.Dialogs.Boxes().size();
        rig.Dialogs.Passwords = {"line-8"};
        w.LockButtonClick();
        QVERIFY(w.Locked());
        QCOMPARE(rig.Dialogs.Boxes().size(), boxes + 1);
        QVERIFY(rig.Dialogs.Boxes().back().Text.contains("密码不正确"));
        rig.Dialogs.Passwords = {}; // 取消
        w.LockButtonClick();
        QVERIFY(w.Locked());
        rig.Dialogs.Passwords = {"line-7"};
        w.LockButtonClick();
        QVERIFY(!w.Locked());
        QVERIFY(rig.Dialogs.Questions.isEmpty()); // the password, not a question

        // Locking again with an empty field keeps the stored password.
        rig.Dialogs.Passwords = {""};
        // One empty entry is enough here because a password is already stored. The comparison with
        // the earlier entry is exact: hashing the same password again would give other text, so
        // equality shows that the entry was left alone.
        w.LockButtonClick();
        QVERIFY(w.Locked());
        QCOMPARE(ReadStationPassword(w.IniPath()), entry);
        // The entry deleted from the ini: no password any more, unlocking only asks.
        QVERIFY(WriteStationPassword(w.IniPath(), ""));
        // The window is still open and locked when its entry disappears, so this also shows that
        // unlocking goes by what the ini holds at that moment and not by what it held when the
        // lock was set.
        rig.Dialogs.Answers = {true};
        w.LockButtonClick();
        QVERIFY(!w.Locked());
        QCOMPARE(rig.Dialogs.Questions.size(), 1);
    }

    void lockedFromTheShortcut_data() {
        QTest::addColumn<QString>("password"); // stored before the start; empty: none
        QTest::addColumn<bool>("canUnlock");
        QTest::newRow("no password: locked for the run") << "" << false;
        QTest::newRow("the stored password unlocks") << "fixture" << true;
    }

    // The lock comes from the start options and not from the button. Without a stored password
    // nothing could lift it, so the button is disabled for the run; with one, the password lifts
    // it and the lock then behaves like the operator's own.
    void lockedFromTheShortcut() {
        QFETCH(QString, password);
        QFETCH(bool, canUnlock);
        TExeDir dir;
        // The entry must be in the ini before the window is built, because the state of LockButton
        // is checked right after construction.
        if (!password.isEmpty())
            QVERIFY(WriteStationPassword(dir.File(STATION_INI_FILE), PasswordEntry(password)));
        TListPortSource ports;
        TScriptedStationDialogs dialogs;
        TfrmStation w(dir.Path(), ports, dialogs, StartWith({}, true));
        QVERIFY(w.Locked());
        QVERIFY(!w.Strip->isEnabled());
        QCOMPARE(w.LockButton->isEnabled(), canUnlock);
        // A yes is scripted although no question is expected. If the handler fell back to asking,
        // the window would unlock and the test would fail, both on Locked and on the list of
        // questions.
        dialogs.Answers = {true};
        dialogs.Passwords = {"wrong", password};
        // Calling the handler directly gets past the disabled button, so the handler itself has to
        // refuse when there is no password. With one stored, this first call takes the wrong
        // entry, and the second call below takes the right one.
        w.LockButtonClick();
        QVERIFY(w.Locked());
        if (canUnlock)
            w.LockButtonClick();
        QCOMPARE(w.Locked(), !canUnlock);
        QVERIFY(dialogs.Questions.isEmpty());
        if (!canUnlock)
            return;
        // Locked again by the operator, the entry deleted meanwhile: the shortcut's lock is
        // gone, so a lock without a password only asks.
        dialogs.Passwords = {""};
        w.LockButtonClick();
        QVERIFY(w.Locked());
        QVERIFY(WriteStationPassword(w.IniPath(), ""));
        dialogs.Answers = {true};
        w.LockButtonClick();
        QVERIFY(!w.Locked());
    }

    // The shortcut's lock stands on the stored password: deleting its entry while the window
    // is open leaves the window locked for the run, not open to anyone.
    void theShortcutsLockWithItsPasswordDeletedStaysLocked() {
        // The button is enabled when the window opens, since the entry exists then, and it is
        // disabled once an unlock finds the entry gone. The scripted yes must stay unused: neither
        // a question nor a password field may appear.
        TExeDir dir;
        QVERIFY(WriteStationPassword(dir.File(STATION_INI_FILE), PasswordEntry("fixture")));
        TListPortSource ports;
        TScriptedStationDialogs dialogs;
        TfrmStation w(dir.Path(), ports, dialogs, StartWith({}, true));
        QVERIFY(w.LockButton->isEnabled());
        QVERIFY(WriteStationPassword(w.IniPath(), ""));
        dialogs.Answers = {true};
        w.LockButtonClick();
        QVERIFY(w.Locked());
        QVERIFY(!w.LockButton->isEnabled());
        QVERIFY(dialogs.Questions.isEmpty() && dialogs.PasswordQuestions.isEmpty());
    }

    // Follows a locked station through its whole life: start, stop, and end by closing.
    // StationStopped reports that work has halted while the run stays open for another start;
    // StationEnded reports that the run is over. The lock must survive the start and the stop, and
    // both buttons must keep working under it.
    void lockedStationStartsAndStops() {
        TExeDir dir;
        TStationRig rig(StartWith(GoodChoice(dir), true));
        rig.WatchOnly();
        TfrmStation &w = *rig.frmStation;
        QSignalSpy stopped(&w, &TfrmStation::StationStopped);
        QSignalSpy ended(&w, &TfrmStation::StationEnded);
        QTest::mouseClick(w.StartButton, Qt::LeftButton);
        // The message argument may be evaluated even when the check passes, so it must not index
        // the first box of an empty list.
        QVERIFY2(rig.Dialogs.Boxes().empty(),
                 qPrintable(rig.Dialogs.Boxes().empty() ? "" : rig.Dialogs.Boxes()[0].Text));
        QVERIFY(w.Running());
        QVERIFY(w.StopButton->isEnabled());
        QVERIFY(!w.StartButton->isEnabled());
        // The clock starts before the click. The wait below allows 2000 ms so that a slow stop
        // still gets measured, and the separate limit of 1000 ms is what fails it.
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(w.StopButton, Qt::LeftButton);
        QVERIFY(!w.StopButton->isEnabled());
        // Nothing runs: no question, and the station stops at once and waits for 开始.
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 2000);
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(rig.Dialogs.Questions.isEmpty());
        QVERIFY(w.Stopped());
        // A stop must not end the run. Only with the run still open can a later start go on with
        // it, as aStartAfterAStopGoesOnOrBeginsANewRun checks.
        QCOMPARE(ended.size(), 0);
        QVERIFY(w.Locked());
        QVERIFY(!w.Strip->isEnabled());
        QVERIFY(w.StartButton->isEnabled());
        QVERIFY(w.StateLabel->text().startsWith("已停止"));
        // The log was opened before the start: it has its header.
        QVERIFY(dir.Read("station.csv").contains("time,local_time,station"));
        // A close ends the stopped run.
        QVERIFY(!w.close());
        // The first close is refused because the run is still open. It only sets the end going;
        // StationEnded follows through the event loop and carries 0 as its first argument.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
        QCOMPARE(ended[0][0].toInt(), 0);
        QVERIFY(!w.Running());
    }

    // A device being probed is no job: 停止 and the close ask nothing, and the stop does not wait
    // for its probe. (A port that is not there yet is tried again for a while, as after a plug.)
    void aProbeIsNoJobToAskAbout() {
        // The watched port does not exist, so its probe keeps trying and the row stays in the
        // probing state long enough to be stopped. That makes the case testable without a device.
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
        // The stop may come only after the probe has begun. Without this wait the test could stop
        // an idle station and pass without covering a probe. The tally counts the probe as work in
        // progress, while the Probing flag of the row is what sets it apart from a job.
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
        // The change column is searched for words: "station and rate" contains both "station" and
        // "rate", so it sets both, while "content" must match exactly. The why column is the exact
        // reason expected in the log row, and an empty one means that the same run goes on.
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
    // One test body serves both outcomes, chosen by whether why is empty. It starts and stops
    // once, applies the change, starts again, and then reads the log to see how many runs were
    // recorded in it.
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
        // The choice is read back from the strip instead of being built again, so it carries the
        // values the window itself holds and the named change is the only difference the second
        // start can find.
        TStationChoice choice = w.Strip->Choice();
        if (change.contains("rate"))
            choice.BaudText = "57600";
        if (change.contains("station"))
            choice.Station = "线 2";
        // The path and the size of 2048 bytes stay the same and only the bytes differ, so the new
        // run can be noticed only by comparing the content of the file.
        if (change == "content")
            dir.Write("fw.bin", ToBytes(ValidImage(2048, 7)));
        w.Strip->SetChoice(choice);
        w.StartButtonClick();
        QVERIFY(rig.Dialogs.Questions.isEmpty());
        // Going on takes effect within the click, so the label is checked at once. For a new run
        // the old one has to end first, which happens through the event loop; hence the wait for
        // StationEnded and then for the label.
        if (why.isEmpty()) {
            QVERIFY(w.StateLabel->text().startsWith("运行中"));
            QCOMPARE(ended.size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
            QTRY_VERIFY(w.StateLabel->text().startsWith("运行中"));
            QVERIFY2(w.NoteMemo->toPlainText().startsWith("第 2 轮开始："),
                     qPrintable(w.NoteMemo->toPlainText()));
        }
        // The spy still holds the first stop, so the second one brings its count to 2.
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 2, 2000);
        QVERIFY(!w.close());
        QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 2000);
        // The header once; the new run's row only when one began, with the new settings.
        const QStringList lines = QString::fromUtf8(dir.Read("station.csv")).trimmed().split('\n');
        // Trimming removes the last line end, which would otherwise give an extra empty element.
        // Going on leaves just the header, 1 line; a new run adds its own row, 2 lines.
        QCOMPARE(lines.size(), why.isEmpty() ? 1 : 2);
        if (!why.isEmpty()) {
            // The row must have as many fields as the header. Splitting at plain commas is enough
            // here because none of the values written by these rows contains one.
            const QStringList fields = lines[1].trimmed().split(',');
            QCOMPARE(fields.size(), lines[0].trimmed().split(',').size());
            // The commas around the text make it match whole fields: the event, a 0, and the full
            // reason. A longer reason that merely began with the expected one would fail.
            QVERIFY2(lines[1].contains(",new run,0," + why + ","), qPrintable(lines[1]));
            // The file is hashed as it now stands on disk. For the replaced file this is the hash
            // of the new content, so a row still carrying the old hash would fail.
            const QString sha256 =
                QCryptographicHash::hash(dir.Read("fw.bin"), QCryptographicHash::Sha256).toHex();
            QVERIFY2(lines[1].contains(sha256), qPrintable(lines[1]));
        }
    }

    // The what column selects the setting that the test spoils, and shown is a part of the message
    // that must appear. A new row needs a matching branch in the test, or the good choice would
    // simply start.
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
#ifndef Q_OS_WIN
        // Under Windows the registry is watched and no folder is shown or checked.
        QTest::newRow("watched folder is a file") << "watch file"
                                                  << "不是文件夹";
#endif
        QTest::newRow("log of another version") << "old log"
                                                << "表头与本版本不同";
        QTest::newRow("log is a folder") << "log folder"
                                         << "不是普通文件";
        QTest::newRow("database with a password") << "db password"
                                                  << "数据库连接字符串中不能有密码";
        QTest::newRow("database without a CSV log") << "db jsonl"
                                                    << "上传数据库需要 .csv 日志文件";
    }

    // Starts from GoodChoice and spoils what the row names, so the single box must come from that
    // setting. After the refusal the window must be ready for another try: not running, with
    // StartButton enabled.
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
        // Cutting the image from 2048 to 1000 bytes leaves it at odds with the length it states.
        // The message must name the length and not the checksum, which a cut file would also be
        // likely to miss.
        if (what == "short image") {
            image.resize(1000);
            dir.Write("fw.bin", ToBytes(image));
        }
        if (what == "bad sum") {
            // Flipping one bit keeps the length right, so the checksum is the only check left to
            // fail.
            image[100] ^= 0x01;
            dir.Write("fw.bin", ToBytes(image));
        }
        if (what == "empty data") {
            // The job is switched to download as well, so the empty file is judged as data to send
            // and not as an image.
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
            // The log path leads through a plain file as if it were a folder. Opening it fails
            // whatever rights the user has, which a write-protected folder would not guarantee.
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
            // The existing log has a header with other columns. Appending to it would put values
            // under the wrong headings, so the station must refuse it instead of writing on.
            dir.Write("old.csv", "time,station,port\r\n");
            choice.Log = dir.File("old.csv");
        }
        if (what == "log folder") {
            QDir(dir.Path()).mkpath("logdir.csv");
            choice.Log = dir.File("logdir.csv");
        }

        if (what == "db password")
            choice.Db = "Driver={PostgreSQL Unicode};Server=db;UID=qx;PWD=secret";
        if (what == "db jsonl") {
            // This connection names just a data source and holds no password, so the ending of the
            // log file is what is left to refuse.
            choice.Db = "LineDsn";
            choice.Log = dir.File("station.jsonl");
        }
        TStationRig rig(StartWith(choice));
        QTest::mouseClick(rig.frmStation->StartButton, Qt::LeftButton);
        QCOMPARE(rig.Dialogs.Boxes().size(), std::size_t(1));
        QCOMPARE(rig.Dialogs.Boxes()[0].Caption, QString("食品安全检测仪 - 生产"));
        const QString text = rig.Dialogs.Boxes()[0].Text;
        QVERIFY2(text.contains(shown), qPrintable(text));
        // The operator reads Chinese: no English word outside the paths (written the system's
        // way) and names it shows.
        const QString log = QDir::toNativeSeparators(choice.Log);
        // The strings passed along are the ones a message may quote. Without them the parts of a
        // path such as station.csv would count as English words. The name from FreeLogName is
        // among them because a message may offer it in place of the present log.
        const QStringList english =
            EnglishWords(text, {QDir::toNativeSeparators(choice.File), log,
                                QDir::toNativeSeparators(choice.Trace),
                                QDir::toNativeSeparators(choice.WatchFolder), choice.BaudText,
                                QString::fromStdString(qx715::FreeLogName(log.toStdString()))});
        QVERIFY2(english.isEmpty(), qPrintable(text + " | " + english.join(' ')));
        QVERIFY(!rig.frmStation->Running());
        QVERIFY(rig.frmStation->StartButton->isEnabled());
        // Refused before the log would be opened, or by its opening.
        if (what != "trace file" && !what.startsWith("db"))
            QVERIFY(!QFile::exists(dir.File("station.csv")));
    }

    void theFileLineKnowsTheApprovedFile() {
        TExeDir dir;
        const QByteArray image = ToBytes(ValidImage(2048));
        dir.Write("fw.bin", image);
        const QString hash = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
        // The cases separate a hash that is well formed but belongs to another file, 64 times "a",
        // from text that is no SHA-256 at all, "12ab". Upper case must match as well as lower
        // case. The hash of the file itself is reported in all five cases, whatever the approval
        // says.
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

    // Nobody presses a button here: Start in the options makes the window start by itself. The box
    // is awaited because it may come after the constructor has returned.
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

    // Writes and reads one ini several times in a row, so each write also has to replace what the
    // one before it left. Empty defaults are passed to the reads, so the values compared have to
    // come from the ini.
    void settingsAreKeptWithTheFileBytesAround() {
        TExeDir dir;
        const QString ini = dir.File(STATION_INI_FILE);
        // The file begins with a byte order mark, a comment outside ASCII and a section of another
        // owner. The settings must be added without changing these bytes, which the check on the
        // start of the file confirms.
        dir.Write(STATION_INI_FILE,
                  "\xEF\xBB\xBF; 工位 2" + INI_EOL + "[OTHER]" + INI_EOL + "KEY=1" + INI_EOL);
        TStationChoice choice;
        choice.Job = TStationJob::sjDownload;
        choice.File = QDir::toNativeSeparators("数据/lines.bin"); // as the window keeps it
        choice.BaudText = "57600";
        choice.Station = "线 2";
        choice.Log = "station.jsonl";
        choice.Trace = "traces";
        choice.Ports = TStationPorts::spFixed;
        // The second name contains a semicolon and an equals sign, which could be taken for a
        // comment or a key in an ini. It has to come back unchanged.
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
        // The database's connection is kept, a password in it never.
        choice.Db = "LineDsn";
        QVERIFY(WriteStationSettings(ini, choice));
        QCOMPARE(ReadStationSettings(ini, {}).Db, QString("LineDsn"));
        // The braces make the semicolon part of the password. Cutting at the first semicolon would
        // remove "PWD={se" and leave "cret}" in the file, so the whole braced value has to go,
        // while UID after it and the braces of Driver stay.
        choice.Db = "Driver={PostgreSQL Unicode};Server=db;PWD={se;cret};UID=qx";
        QVERIFY(WriteStationSettings(ini, choice));
        QCOMPARE(ReadStationSettings(ini, {}).Db,
                 QString("Driver={PostgreSQL Unicode};Server=db;UID=qx"));
        QVERIFY(!dir.Read(STATION_INI_FILE).contains("cret"));
    }

    void windowKeepsWhatItStartedWith() {
        TExeDir dir;
        const TStationChoice choice = GoodChoice(dir);
        {
            // Setting the text from code does not emit editingFinished, and the station is not
            // started. Closing the window must therefore take the name from the field itself and
            // write it to the ini.
            TStationRig rig(StartWith(choice));
            rig.frmStation->Strip->StationEdit->setText("线 7");
            rig.frmStation->close();
            QCOMPARE(ReadStationSettings(rig.frmStation->IniPath(), {}).Station, QString("线 7"));
        }
    }

    // The line shows the size with a thousands separator and the first 12 of the 64 hex digits of
    // the hash. Two spaces separate its parts, and the comparison is exact.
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

    // A row either names a part of the expected problem or gives the values of a good parse. The
    // columns after problem are not checked when a problem is expected, so they hold fillers
    // there.
    void shortcutOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("problem"); // part of it; empty: none
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("lock");
        QTest::newRow("update watched, started, locked")
            << QStringList{"--update", "fw.bin", "--watch", "ids", "--start", "--lock"} << ""
            << "/start/fw.bin" << false << true << true;
        QTest::newRow("download on ports")
            << QStringList{"--download", "d.bin", "--port", "COM3", "--port", "COM4"} << ""
            << "/start/d.bin" << true << false << false;
        QTest::newRow("both jobs") << QStringList{"--update", "a", "--download", "b"} << "--update"
                                   << "" << false << false << false;
        QTest::newRow("watch and ports")
            << QStringList{"--watch", "x", "--port", "COM3"} << "--watch"
            << "" << false << false << false;
        QTest::newRow("unknown option") << QStringList{"--max", "3"} << "max"
                                        << "" << false << false << false;
        QTest::newRow("stray argument") << QStringList{"fw.bin"} << "多余的参数"
                                        << "" << false << false << false;
        QTest::newRow("approved hash not a hash")
            << QStringList{"--image-sha256", "abc"} << "--image-sha256"
            << "" << false << false << false;
    }

    // The first argument stands for the program name, which a command line begins with and which
    // is not an option. The saved choice carries a rate that no row gives, to show that options
    // left out do not reset saved settings.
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
            ParseStationOptions(QStringList{"qx715-station"} + args, saved, "/start");
        if (!problem.isEmpty()) {
            QVERIFY2(parsed.Problem.contains(problem), qPrintable(parsed.Problem));
            return;
        }
        QCOMPARE(parsed.Problem, QString());
        QCOMPARE(parsed.Choice.File, QDir::toNativeSeparators(file)); // written the system's way
        QCOMPARE(parsed.Choice.Ports == TStationPorts::spFixed, fixed);
        QCOMPARE(parsed.Choice.BaudText, QString("57600")); // the saved one, not given
        QCOMPARE(parsed.Start, start);
        QCOMPARE(parsed.Lock, lock);
        if (fixed)
            QCOMPARE(parsed.Choice.FixedPorts, (QStringList{"COM3", "COM4"}));
    }
    // A shortcut starts in whatever folder it names (the home folder by default): the options'
    // paths mean the folder it was started in, and only the ones given are touched.
    void optionPathsResolveAgainstTheStartFolder_data() {
        // Expected paths beginning with /saved/ stand for settings the options must leave alone.
        // From the start folder /A, "../shift.csv" becomes /shift.csv and "./t/" becomes /A/t
        // without its last slash; the watched folder is not given in that row and so stays the
        // saved one.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("watch");
        QTest::newRow("relative") << QStringList{"--update", "img.bin", "--log",   "shift.csv",
                                                 "--trace",  "logs",    "--watch", "by-id"}
                                  << "/A/img.bin"
                                  << "/A/shift.csv"
                                  << "/A/logs"
                                  << "/A/by-id";
        QTest::newRow("absolute and up") << QStringList{"--download",   "/data/lines.bin", "--log",
                                                        "../shift.csv", "--trace",         "./t/"}
                                         << "/data/lines.bin"
                                         << "/shift.csv"
                                         << "/A/t"
                                         << "/saved/by-id";
#ifdef Q_OS_WIN
        // A shortcut's Windows paths: with their drive, and without one (the start folder's).
        QTest::newRow("drive") << QStringList{"--download", "D:\\data\\lines.bin"}
                               << "D:/data/lines.bin"
                               << "/saved/station.csv"
                               << "/saved/traces"
                               << "/saved/by-id";
        QTest::newRow("no drive") << QStringList{"--download", "\\data\\lines.bin", "--log",
                                                 "..\\shift.csv"}
                                  << "/data/lines.bin"
                                  << "/shift.csv"
                                  << "/saved/traces"
                                  << "/saved/by-id";
#endif
        QTest::newRow("none given: the saved ones") << QStringList{"--start"} << "/saved/fw.bin"
                                                    << "/saved/station.csv"
                                                    << "/saved/traces"
                                                    << "/saved/by-id";
        // An empty value differs from a missing option: it clears the log. It must not be resolved
        // like a path, which would turn it into the start folder.
        QTest::newRow("no log") << QStringList{"--log", ""} << "/saved/fw.bin"
                                << ""
                                << "/saved/traces"
                                << "/saved/by-id";
    }

    void optionPathsResolveAgainstTheStartFolder() {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        QFETCH(QString, log);
        QFETCH(QString, trace);
        QFETCH(QString, watch);
        TStationChoice saved;
        saved.File = "/saved/fw.bin";
        saved.Log = "/saved/station.csv";
        saved.Trace = "/saved/traces";
        saved.WatchFolder = "/saved/by-id";
        // Under Windows the start folder is always on a drive, which a path without one takes;
        // the paths come back written the system's way.
#ifdef Q_OS_WIN
        const QString drive = "C:";
#else
        const QString drive;
#endif
        const TStationStart start =
            ParseStationOptions(QStringList{"qx715-station"} + args, saved, drive + "/A");
        QCOMPARE(start.Problem, QString());
        // Turns a row's path into what this system should return. An empty or saved path is
        // expected exactly as it was, without even its separators changed. A path starting with a
        // slash gets the drive, so under Windows /A/logs becomes C:\A\logs, while
        // D:/data/lines.bin already has its own.
        const auto expected = [&](const QString &path) {
            if (path.isEmpty() || path.startsWith("/saved/"))
                return path; // the saved one, untouched
            return QDir::toNativeSeparators(path.startsWith('/') ? drive + path : path);
        };
        QCOMPARE(start.Choice.File, expected(file));
        QCOMPARE(start.Choice.Log, expected(log));
        QCOMPARE(start.Choice.Trace, expected(trace));
        QCOMPARE(start.Choice.WatchFolder, expected(watch));
    }

    // Setting the text from code does not emit editingFinished, so the signal that follows an
    // operator's typing is emitted by hand. The folder "sub" need not exist: "sub/../name" is
    // reduced as text to "name" in the current folder.
    void aPathTypedIntoAFieldIsMadeAbsolute() {
        TStationRig rig;
        TStationStrip &strip = *rig.frmStation->Strip;
        for (QLineEdit *edit : {strip.FileEdit, strip.LogEdit, strip.TraceEdit, strip.WatchEdit}) {
            edit->setText("sub/../name");
            emit edit->editingFinished();
            QCOMPARE(edit->text(),
                     QDir::toNativeSeparators(QDir::current().absoluteFilePath("name")));
        }
        strip.LogEdit->clear();
        emit strip.LogEdit->editingFinished();
        QCOMPARE(strip.LogEdit->text(), QString()); // still no log
    }

    // An ini written by hand or by an older version may hold relative paths: they would mean
    // another place from every start folder, so the station does not start on them.
    void aRelativePathFromTheIniStopsTheStart_data() {
        // The named column joins the label of the setting and its value in Chinese quotes, so the
        // message has to say which field is wrong and what it holds. The last row has no value to
        // quote: an empty trace folder is refused, whereas an empty log simply means no log.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("file") << "FILE"
                              << "img.bin"
                              << "程序或数据文件“img.bin”";
        QTest::newRow("log") << "LOG"
                             << "shift.csv"
                             << "日志文件“shift.csv”";
        QTest::newRow("trace") << "TRACE"
                               << "logs"
                               << "通讯记录文件夹“logs”";
#ifndef Q_OS_WIN
        QTest::newRow("watched folder") << "WATCH"
                                        << "by-id"
                                        << "监视的文件夹“by-id”";
#endif
        QTest::newRow("empty trace folder") << "TRACE"
                                            << ""
                                            << "通讯记录文件夹是空的";
    }

    void aRelativePathFromTheIniStopsTheStart() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, named);
        // Both passes use the same bad ini. They differ in whom the message addresses: with the
        // settings locked the operator cannot correct them, so the engineer is named; unlocked,
        // the engineer must not be mentioned.
        for (const bool locked : {false, true}) {
            TExeDir dir;
            QVERIFY(WriteStationSettings(dir.File(STATION_INI_FILE), GoodChoice(dir)));
            // The good settings are written first and then one key is overwritten directly in the
            // ini, the way an edit by hand would do it. Everything else stays valid, so the
            // refusal can come only from that key.
            TIniFile ini(dir.File(STATION_INI_FILE));
            QVERIFY(ini.WriteStrings("STATION", {{key.toStdString(), value.toStdString()}}));
            TStationStart start = StartWith(
                ReadStationSettings(dir.File(STATION_INI_FILE), StationDefaults(dir.Path())),
                locked);
            start.Start = true;
            TListPortSource ports;
            TScriptedStationDialogs dialogs;
            TfrmStation w(dir.Path(), ports, dialogs, start);
            QTRY_COMPARE(dialogs.Boxes().size(), std::size_t(1));
            const QString text = dialogs.Boxes()[0].Text;
            QVERIFY2(text.contains(named), qPrintable(text));
            QVERIFY(!w.Running());
            QCOMPARE(w.Locked(), locked);
            // Locked, the operator is told it is the engineer's to correct.
            QCOMPARE(text.contains("请工程师"), locked);
            QCOMPARE(w.StateLabel->text().contains("工程师"), locked);
            QVERIFY(w.StateLabel->text().startsWith("已停止：设置有误"));
            // The reason must also stay in the window, since the box is gone once it has been
            // closed.
            QVERIFY(w.NoteMemo->toPlainText().contains(named));
            QVERIFY(!QFile::exists(dir.File("station.csv")));
        }
    }

    // The hash of the image is not known while the rows are built, so "image" is a marker that the
    // test replaces with the real value. The warn column covers the red text and the refused start
    // alike, because the two must agree.
    void theApprovedFileIsShownOnTheFileLine_data() {
        QTest::addColumn<QString>("approved"); // "image": the image's own hash
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("warn");
        QTest::newRow("none set") << ""
                                  << "" << false;
        QTest::newRow("the approved one") << "image"
                                          << "是批准的文件" << false;
        QTest::newRow("another file")
            << QString(64, 'a') << "不是批准的文件（批准的 SHA-256 aaaaaaaaaaaa）" << true;
        QTest::newRow("not a hash") << "xyz"
                                    << "批准的 SHA-256 无效" << true;
    }

    void theApprovedFileIsShownOnTheFileLine() {
        QFETCH(QString, approved);
        QFETCH(QString, shown);
        QFETCH(bool, warn);
        TExeDir dir;
        TStationChoice choice = GoodChoice(dir);
        const QString hash =
            QCryptographicHash::hash(dir.Read("fw.bin"), QCryptographicHash::Sha256).toHex();
        // The hash is given in upper case on purpose: the file must be recognised as approved
        // although the computed hash is in lower case.
        choice.ApprovedSha256 = approved == "image" ? hash.toUpper() : approved;
        TStationRig rig(StartWith(choice));
        const QString line = rig.frmStation->Strip->FileFacts->text();
        QVERIFY2(line.startsWith("fw.bin  2,048 字节  SHA-256 " + hash.left(12)), qPrintable(line));
        // With no approved hash set the line is compared exactly, so even an added remark that the
        // file was not checked would fail.
        if (shown.isEmpty())
            QCOMPARE(line, "fw.bin  2,048 字节  SHA-256 " + hash.left(12));
        else
            QVERIFY2(line.contains(shown), qPrintable(line));
        QCOMPARE(rig.frmStation->Strip->FileFacts->styleSheet().contains("#C00000"), warn);
        // What the line warns of, the start refuses, naming both hashes.
        TfrmStation &w = *rig.frmStation;
        w.StartButtonClick();
        // The station runs exactly when the line does not warn. That covers the row without an
        // approved hash too: leaving it out does not block the start.
        QCOMPARE(w.Running(), !warn);
        QCOMPARE(rig.Dialogs.Boxes().size(), std::size_t(warn ? 1 : 0));
        // The line on the strip shows 12 digits of a hash, but the box must give both hashes in
        // full so that they can be compared digit by digit.
        if (approved == QString(64, 'a')) {
            const QString text = rig.Dialogs.Boxes()[0].Text;
            QVERIFY2(text.contains(hash) && text.contains(approved), qPrintable(text));
        }
        // The rows without a warning are running now, so they are stopped first and the field is
        // edited with the station at rest in all rows.
        if (w.Running()) {
            QSignalSpy stopped(&w, &TfrmStation::StationStopped);
            w.StopButtonClick();
            QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 5000);
        }
        // Typed in, it is kept in lower case and checked again.
        rig.frmStation->Strip->ApprovedEdit->setText(hash.toUpper());
        // The signal is emitted by hand because setting the text from code does not send it. In
        // the rows that warned, the line must now change to approved, so the hash is compared
        // again after an edit and not only when a file is chosen.
        emit rig.frmStation->Strip->ApprovedEdit->editingFinished();
        QCOMPARE(rig.frmStation->Strip->ApprovedEdit->text(), hash);
        QVERIFY(rig.frmStation->Strip->FileFacts->text().endsWith("是批准的文件"));
        QCOMPARE(rig.frmStation->Strip->Choice().ApprovedSha256, hash);
    }

    void theApprovedHashIsKeptAndGivenByTheShortcut() {
        TExeDir dir;
        const QString ini = dir.File(STATION_INI_FILE);
        TStationChoice choice;
        choice.ApprovedSha256 = QString(64, 'b');
        QVERIFY(WriteStationSettings(ini, choice));
        QCOMPARE(ReadStationSettings(ini, {}).ApprovedSha256, choice.ApprovedSha256);
        // This is 64 hex digits in upper case and differs from the saved hash. The result must be
        // the given one in lower case, which shows that the shortcut takes precedence over the
        // ini.
        const QString given = QString(63, 'C') + "D";
        TStationStart start = ParseStationOptions({"qx715-station", "--image-sha256", given},
                                                  ReadStationSettings(ini, {}), dir.Path());
        QCOMPARE(start.Problem, QString());
        QCOMPARE(start.Choice.ApprovedSha256, given.toLower());
        // An empty one lifts the approval.
        start = ParseStationOptions({"qx715-station", "--image-sha256", ""},
                                    ReadStationSettings(ini, {}), dir.Path());
        // The ini still holds the 64 times "b", since no settings were written after the first
        // parse. The empty result therefore comes from the empty option and not from a missing
        // entry.
        QCOMPARE(start.Choice.ApprovedSha256, QString());
    }

    // At 1280x800 a running station shows 16 instruments without scrolling: the settings fold
    // to one line while it runs, and unfold when it stops.
    void sixteenRowsFitAt1280x800WhileRunning() {
        // The window has to be shown and exposed before it is measured, and the station has to
        // run, since the folding of the strip is what gives the table its height.
        TExeDir dir;
        TStationRig rig(StartWith(GoodChoice(dir)));
        TfrmStation &w = *rig.frmStation;
        // 800 less a caption bar and a task bar.
        w.resize(1280, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!w.Strip->Folded());
        w.StartButtonClick();
        QVERIFY(w.Running());
        QVERIFY(w.Strip->Folded());
        QVERIFY2(w.Strip->Summary->text().contains("fw.bin"), qPrintable(w.Strip->Summary->text()));
        // The rows are fed straight into the view that the bridge offers, so no devices are
        // needed. The names are as long as real by-id names, so the row heights are measured with
        // text of a realistic length.
        for (std::size_t i = 0; i < 16; ++i) {
            qx715::TStationSlot slot;
            slot.Index = i;
            slot.Adapter = "usb-FTDI_FT232R_USB_UART_A" + std::to_string(i) + "-if00-port0";
            w.Bridge().View().Appeared(slot);
        }
        QTRY_COMPARE(w.Model().rowCount(), 16);
        // Lets pending layout and resize events take effect before the positions are read;
        // otherwise the measurement could come from the old layout.
        QApplication::processEvents();
        const QTableView &table = *w.Table;
        // Index 15 is the sixteenth row. Its top edge in the viewport plus its height gives its
        // lower edge: with rows of 30 pixels that would be 450 + 30 = 480, which must not exceed
        // the height of the viewport.
        const int bottom = table.rowViewportPosition(15) + table.rowHeight(15);
        QVERIFY2(
            bottom <= table.viewport()->height(),
            qPrintable(
                QString("row 16 ends at %1 of %2").arg(bottom).arg(table.viewport()->height())));
        // Stopped, the settings may be changed again: they unfold.
        QSignalSpy stopped(&w, &TfrmStation::StationStopped);
        w.StopButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 5000);
        QVERIFY(!w.Strip->Folded());
    }
};

// Provides the main function with a QApplication, which the widgets need, and runs the tests. The
// class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// file has to be included after it.
QTEST_MAIN(TStationWindowTest)
#include "StationWindowTest.moc"
