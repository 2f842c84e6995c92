// The station window end to end against eight qx715-sim processes that appear one after
// another in a watched folder, as adapters plugged in on a line: one is not the instrument, one
// is pulled mid-job. The instruments' memories, the log's rows and the window's rows must agree,
// and the window's log rows are those the command line's station writes for the same plugs.
// A close while a job runs, against real jobs.
#include "StationSims.h"
#include "StationSupport.h"

#include "ui/station/StationBridge.h"
#include "ui/station/StationModel.h"
#include "ui/station/StationOptions.h"
#include "ui/station/StationSettings.h"
#include "ui/station/StationStrip.h"
#include "ui/station/StationTexts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>

#include <csignal>

namespace {

constexpr int SIMS = 8;
constexpr int NOT_INSTRUMENT = 2; // answers the device test with another tag
constexpr int PULLED = 5;         // its adapter is pulled once its job has begun
// Must stay well above the 2048 bytes that are waited for before the plug is pulled: the pulled
// job's byte count has to lie between the two.
constexpr int IMAGE_SIZE = 24576;

// The log's rows by adapter, each a map of the header's names to the fields. Our fields hold no
// comma or quote, so a plain split reads them.
std::map<QString, std::map<QString, QString>> LogRows(const QByteArray &csv) {
    // The header line is taken off first and names the fields of the lines after it, so the tests
    // do not depend on the order of the columns. An empty log gives an empty map.
    QList<QByteArray> lines = csv.split('\n');
    std::map<QString, std::map<QString, QString>> rows;
    if (lines.isEmpty())
        return rows;
    QByteArray head = lines.takeFirst();
    // A UTF-8 byte order mark would otherwise become part of the first column's name, and looking
    // that column up by its plain name would fail.
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    const QStringList names = QString::fromUtf8(head).trimmed().split(',');
    for (const QByteArray &line : lines) {
        const QStringList fields = QString::fromUtf8(line).trimmed().split(',');
        // Drops the empty piece that split leaves after the last newline, and a line whose fields
        // do not match the header. The tests compare the number of rows, so a dropped row still
        // shows as a failure.
        if (fields.size() != names.size())
            continue;
        std::map<QString, QString> row;
        for (qsizetype i = 0; i < names.size(); ++i)
            row[names[i]] = fields[i];
        // A second row for the same adapter replaces the first, so the size of the map is the
        // number of different adapters and not of lines.
        rows[row["adapter"]] = row;
    }
    return rows;
}

// The fields that do not depend on when the job ran (a row's id names its run).
std::map<QString, QString> Timeless(std::map<QString, QString> row) {
    // Works on its own copy, so the caller's row keeps these fields and can still be asked for its
    // trace.
    for (const char *name : {"time", "local_time", "seconds", "trace", "id"})
        row.erase(name);
    return row;
}

} // namespace

// Each test works in temporary folders of its own. A simulator's link in by-id stands for a
// plugged adapter, and the QTRY macros run the event loop while they wait, which is what lets the
// window's timers and signals go on.
class TStationEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void aWatchedFolderThatIsNotThereIsWaitedForAndSaidSo() {
        TExeDir dir;
        dir.Write("fw.bin", ToBytes(ValidImage(IMAGE_SIZE, 5)));
        // by-id is deliberately not created yet: the run has to start and wait for the folder
        // instead of refusing.
        TStationRig rig(WatchedStart(dir));
        TfrmStation &w = *rig.frmStation;
        QTRY_VERIFY(w.Running());
        const QString waiting = "等待文件夹 " + dir.File("by-id") + " 出现";
        QTRY_COMPARE(w.StateLabel->text(), waiting);
        QVERIFY(w.NoteMemo->toPlainText().contains(waiting));
        QVERIFY(QDir(dir.Path()).mkpath("by-id"));
        // Nothing tells the window about the new folder; it has to notice by itself within five
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(w.StateLabel->text().startsWith("运行中"), 5000);
        QVERIFY(w.NoteMemo->toPlainText().contains("已出现"));
        QVERIFY(!w.close()); // ends the run, then closes
        QTRY_VERIFY(!w.Running());
    }

    void eightInstrumentsOneAfterAnother() {
        TExeDir dir;
        QDir(dir.Path()).mkpath("by-id");
        const QByteArray image = ToBytes(ValidImage(IMAGE_SIZE, 23));
        dir.Write("fw.bin", image);
        std::vector<std::unique_ptr<QProcess>> sims;
        for (int n = 0; n < SIMS; ++n) {
            auto sim = std::make_unique<QProcess>();
            // The links appear 400 ms apart: 300 ms after the start for n = 0, 3100 ms for n = 7.
            // This is what fixes the order of the rows checked further down. Pacing keeps a job
            // going long enough to be pulled in the middle.
            QStringList args = {"--paced",
                                "--link",
                                dir.File("by-id/" + Adapter(n)),
                                "--link-delay",
                                QString::number(300 + n * 400),
                                "--program-out",
                                dir.File(QString("memory-%1.bin").arg(n))};
            if (n == NOT_INSTRUMENT)
                args << "--wrong-tag";
            sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            sim->start(QX715_SIM_EXE, args);
            QVERIFY(sim->waitForStarted());
            sims.push_back(std::move(sim));
        }

        TStationStart start = WatchedStart(dir);
        start.Choice.BaudText = "115200";
        start.Choice.Station = "线 1";
        TStationRig rig(start);
        TfrmStation &w = *rig.frmStation;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.Running());

        // The pulled one: once its bar has moved, its plug goes.
        const TStationModel &model = w.Model();
        // Searches anew on each call, because new rows go in at the top and shift the others, so a
        // remembered row number would soon mean another adapter. Gives null while the adapter has
        // no row yet; callers test for that first.
        const auto rowOf = [&](int n) -> const TStationRow * {
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.RowAt(r).Adapter == Adapter(n))
                    return &model.RowAt(r);
            return nullptr;
        };
        // Waiting for progress, not for a time, puts the pull inside the job however fast the
        // machine is. The same 2048 is the lower bound for the logged bytes below.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(PULLED) && rowOf(PULLED)->Done > 2048, 20000);
        Signal(*sims[PULLED], SIGUSR1);

        const auto allOver = [&] {
            // The count comes first: without it, the rows present could all be over while later
            // adapters have yet to appear.
            if (model.rowCount() != SIMS)
                return false;
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.RowAt(r).Outcome == qx715::TSlotOutcome::soPending)
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allOver(), 30000);
        // The newest at the top.
        QCOMPARE(model.RowAt(0).Adapter, Adapter(SIMS - 1));
        QCOMPARE(model.RowAt(SIMS - 1).Adapter, Adapter(0));
        // The six are the eight less the pulled one, which counts as a failure, and the one with
        // the wrong tag, which has a count of its own and is not a failure.
        QTRY_COMPARE(w.TallyLabel->text(),
                     QString("成功 6   失败 1   非本仪器 1   进行中 0   每小时 -"));
        QCOMPARE(w.LogHealthLabel->text(), QString());
        QVERIFY(w.grab().save(QX715_SHOT_DIR "/station-end-to-end.png"));

        // Both spies are in place before the click, since a spy records just what is emitted after
        // it is made.
        QSignalSpy stopped(&w, &TfrmStation::StationStopped);
        QSignalSpy ended(&w, &TfrmStation::StationEnded);
        QTest::mouseClick(w.StopButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 5000);
        // Stopping does not yet end the station. The first close is turned down and starts the
        // ending; StationEnded then comes through the event loop with the exit status as its
        // argument.
        QVERIFY(!w.close());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        // The exit status the command line's station gives: the pulled instrument's failure.
        QCOMPARE(ended[0][0].toInt(), 12);
        for (auto &sim : sims) {
            Signal(*sim, SIGINT);
            // The state is looked at first because waitForFinished returns false for a process
            // that has already ended. The memories are read after this loop, when no simulator is
            // left that could still be writing them.
            QVERIFY(sim->state() == QProcess::NotRunning || sim->waitForFinished(5000));
        }

        // Worked out here from the image itself, so the logged hash is checked against an
        // independent result.
        const QString sha256 = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
        const auto log = LogRows(dir.Read("station.csv"));
        QCOMPARE(log.size(), std::size_t(SIMS));
        for (int n = 0; n < SIMS; ++n) {
            const QByteArray memory = dir.Read(QString("memory-%1.bin").arg(n));
            const auto found = log.find(Adapter(n));
            QVERIFY2(found != log.end(), qPrintable(Adapter(n)));
            // A copy, because the log is const and operator[] needs a map it may insert into. A
            // column missing from the log then reads as empty and fails its comparison.
            auto row = found->second;
            QCOMPARE(row["station"], QString("线 1"));
            QCOMPARE(row["job"], QString("update"));
            QCOMPARE(row["file"], dir.File("fw.bin"));
            QCOMPARE(row["size"], QString::number(IMAGE_SIZE));
            QCOMPARE(row["sha256"], sha256);
            const TStationRow *shown = rowOf(n);
            QVERIFY(shown);
            if (n == NOT_INSTRUMENT) {
                QCOMPARE(row["result"], QString("not the instrument"));
                QCOMPARE(shown->Outcome, qx715::TSlotOutcome::soNotInstrument);
                QVERIFY(memory.count(char(0xFF)) == memory.size()); // nothing written
            } else if (n == PULLED) {
                QCOMPARE(row["result"], QString("unplugged"));
                QCOMPARE(shown->Outcome, qx715::TSlotOutcome::soUnplugged);
                QVERIFY(memory.left(IMAGE_SIZE) != image);
                // Together with the memory check above, this shows that the pull came in mid-job:
                // some bytes went over, but not the whole image.
                QVERIFY(row["bytes"].toInt() > 2048 && row["bytes"].toInt() < IMAGE_SIZE);
            } else {
                QCOMPARE(row["result"], QString("ok"));
                QCOMPARE(shown->Outcome, qx715::TSlotOutcome::soOk);
                // Compares the image's length and leaves out whatever the memory holds beyond it.
                QCOMPARE(memory.left(IMAGE_SIZE), image);
                QCOMPARE(row["bytes"], QString::number(IMAGE_SIZE));
                QVERIFY(QFile::exists(row["trace"]));
                QCOMPARE(shown->TracePath, row["trace"]);
            }
        }
    }

    // Runs the same three plugs twice, first under the command line and then under the window,
    // with a log, a trace folder and memory files for each run, and compares the two logs adapter
    // by adapter. Adapter 1 is not the instrument in either run.
    void theWindowLogsTheRowsTheCommandLineLogs() {
        TExeDir dir;
        QDir(dir.Path()).mkpath("by-id");
        dir.Write("fw.bin", ToBytes(ValidImage(8192, 4)));
        // Starts three simulators and returns once their links are there, or after about two
        // seconds (100 waits of 20 ms) in any case. The caller owns the processes.
        const auto plugIn = [&](const QString &run) {
            std::vector<std::unique_ptr<QProcess>> sims;
            for (int n = 0; n < 3; ++n) {
                auto sim = std::make_unique<QProcess>();
                QStringList args = {"--link", dir.File("by-id/" + Adapter(n)), "--program-out",
                                    dir.File(QString("%1-%2.bin").arg(run).arg(n))};
                if (n == 1)
                    args << "--wrong-tag";
                sim->start(QX715_SIM_EXE, args);
                // Not wrapped in QVERIFY, which on failure returns without a value and so cannot
                // stand in a lambda that returns the simulators.
                sim->waitForStarted();
                sims.push_back(std::move(sim));
            }
            // QDir::System is needed for the links to be listed: they lead to terminal devices,
            // not to plain files or folders.
            for (int i = 0; i < 100 && QDir(dir.File("by-id")).entryList(QDir::System).size() < 3;
                 ++i)
                QTest::qWait(20);
            return sims;
        };
        const auto unplug = [](std::vector<std::unique_ptr<QProcess>> &sims) {
            for (auto &sim : sims) {
                // Waiting for each exit matters because the next plugIn uses the same link names
                // and takes their presence as the sign that its own simulators are ready.
                Signal(*sim, SIGINT);
                sim->waitForFinished(5000);
            }
        };

        auto sims = plugIn("cli");
        QProcess cli;
        cli.setWorkingDirectory(dir.Path());
        // With --max the command ends by itself, so its exit can be waited for. Two of the three
        // plugs are instruments; the third must still leave its row, as three rows are expected
        // below.
        cli.start(QX715_EXE,
                  {"update", "fw.bin", "--watch", "by-id", "--baud", "115200", "--station", "L2",
                   "--log", "cli.csv", "--trace", "traces-cli", "--max", "2"});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        unplug(sims);

        sims = plugIn("window");
        // Relative names as the shortcut gives them, from the same folder: the window keeps
        // them absolute.
        const TStationStart start = ParseStationOptions(
            {"qx715-station", "--update", "fw.bin", "--watch", "by-id", "--baud", "115200",
             "--station", "L2", "--log", "window.csv", "--trace", "traces-window", "--start"},
            {}, dir.Path());
        QCOMPARE(start.Problem, QString());
        TStationRig rig(start);
        const TStationModel &model = rig.frmStation->Model();
        // Counts the rows that have ended in whatever way, so the adapter with the wrong tag
        // counts as well as the two updates.
        const auto over = [&] {
            int ended = 0;
            for (int r = 0; r < model.rowCount(); ++r)
                ended += model.RowAt(r).Outcome != qx715::TSlotOutcome::soPending;
            return ended == 3;
        };
        QTRY_VERIFY_WITH_TIMEOUT(over(), 20000);
        QSignalSpy ended(rig.frmStation.get(), &TfrmStation::StationEnded);
        // The slot is called directly because this window is not shown; the real mouse click is
        // covered by the test with eight instruments.
        rig.frmStation->StopButtonClick();
        QVERIFY(!rig.frmStation->close());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        unplug(sims);

        const auto cliRows = LogRows(dir.Read("cli.csv"));
        const auto windowRows = LogRows(dir.Read("window.csv"));
        QCOMPARE(windowRows.size(), std::size_t(3));
        QCOMPARE(cliRows.size(), windowRows.size());
        // Bound by value, so that row can be changed below while the log stays as it was read.
        for (auto [adapter, row] : cliRows) {
            QVERIFY2(windowRows.count(adapter), qPrintable(adapter));
            // The command line logs the file as given, the window as it keeps it: absolute.
            QCOMPARE(windowRows.at(adapter).at("file"), dir.File(row["file"]));
            // Brings the command line's relative name to the window's form, fw.bin becoming the
            // full path in this test's folder, so that Timeless can compare the remaining fields
            // whole.
            row["file"] = dir.File(row["file"]);
            QCOMPARE(Timeless(windowRows.at(adapter)), Timeless(row));
            // The trace paths lie in different folders and cannot be equal, but a job must have a
            // trace in both runs or in neither.
            QCOMPARE(windowRows.at(adapter).at("trace").isEmpty(), row.at("trace").isEmpty());
        }
        // The whole memories must agree between the runs, and the image must stand at their start;
        // the first check alone would also pass if both runs had written the same wrong bytes.
        QCOMPARE(dir.Read("window-0.bin"), dir.Read("cli-0.bin"));
        QCOMPARE(dir.Read("window-0.bin").left(8192), dir.Read("fw.bin"));
    }

    // Adapters that stay connected while instruments are swapped: both listed ports are probed
    // and flashed; the instrument on one is taken out (its port goes silent) and the next one
    // put in is a new row with a job of its own.
    void fixedPortsTakeASwappedInstrumentForANewOne() {
        TExeDir dir;
        const QByteArray image = ToBytes(ValidImage(IMAGE_SIZE, 9));
        dir.Write("fw.bin", image);
        const QString portA = dir.File("portA"), portB = dir.File("portB");
        // first and next use the same link, portA, one after the other; other stays on portB
        // throughout and shows that a swap does not disturb its neighbour.
        QProcess first, other, next;
        first.start(QX715_SIM_EXE, {"--link", portA, "--program-out", dir.File("first.bin")});
        other.start(QX715_SIM_EXE, {"--link", portB, "--program-out", dir.File("other.bin")});
        QVERIFY(first.waitForStarted() && other.waitForStarted());
        // Both ports have to be there before the station starts, so that the run begins with two
        // instruments that answer.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(portA) && QFile::exists(portB), 5000);
        TStationStart start;
        start.Choice.File = dir.File("fw.bin");
        start.Choice.Log = dir.File("station.csv");
        start.Choice.Trace = dir.File("traces");
        start.Choice.Ports = TStationPorts::spFixed;
        start.Choice.FixedPorts = {portA, portB};
        // Makes the window start its run by itself, without a click on the start button.
        start.Start = true;
        TStationRig rig(start);
        TfrmStation &w = *rig.frmStation;
        const TStationModel &model = w.Model();
        const auto doneRows = [&] {
            // Counts by the text the operator reads, so a job that ended in another way does not
            // add to it.
            int done = 0;
            for (int i = 0; i < model.rowCount(); ++i)
                done += ResultText(model.RowAt(i)) == "已完成";
            return done;
        };
        QTRY_COMPARE_WITH_TIMEOUT(doneRows(), 2, 20000);
        Signal(first, SIGINT); // taken out
        QVERIFY(first.waitForFinished(5000));
        // Without this pause the next instrument could answer before the station has seen the port
        // silent, and would then pass for the one already done.
        QTest::qWait(3000); // an idle probe finds no instrument there
        next.start(QX715_SIM_EXE, {"--link", portA, "--program-out", dir.File("next.bin")});
        QVERIFY(next.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(doneRows(), 3, 20000);
        // Exactly three: the swapped instrument has a row of its own instead of taking over
        // portA's first one, and the silent time in between has added none.
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy ended(&w, &TfrmStation::StationEnded);
        w.StopButtonClick();
        QVERIFY(!w.close());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        for (QProcess *sim : {&other, &next}) {
            Signal(*sim, SIGINT);
            QVERIFY(sim->state() == QProcess::NotRunning || sim->waitForFinished(5000));
        }
        for (const char *memory : {"first.bin", "other.bin", "next.bin"})
            QCOMPARE(dir.Read(memory).left(IMAGE_SIZE), image);
        // The lines are counted directly because LogRows keeps one row per adapter and two
        // instruments shared portA. trimmed() takes off the last newline, which would otherwise
        // give a fifth, empty line.
        const QStringList lines = QString::fromUtf8(dir.Read("station.csv")).trimmed().split('\n');
        QCOMPARE(lines.size(), 4); // the header and a row for each instrument
        for (const QString &line : lines.mid(1))
            QVERIFY2(line.contains(",ok,"), qPrintable(line));
    }

    void closingWhileAJobRunsAsksThenCancelsIt() {
        TExeDir dir;
        QDir(dir.Path()).mkpath("by-id");
        const QByteArray image = ToBytes(ValidImage(IMAGE_SIZE, 9));
        dir.Write("fw.bin", image);
        QProcess sim;
        // Paced, so that the job is still running through both attempts to close.
        sim.start(QX715_SIM_EXE, {"--paced", "--link", dir.File("by-id/" + Adapter(0)),
                                  "--program-out", dir.File("memory.bin")});
        QVERIFY(sim.waitForStarted());
        const TStationStart start = WatchedStart(dir);
        TStationRig rig(start);
        TfrmStation &w = *rig.frmStation;
        w.show();
        const TStationModel &model = w.Model();
        // Done above zero means that data has begun to go over, so there is a job to ask about.
        // The row count is tested first, which keeps RowAt(0) from being called on an empty model.
        QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() == 1 && model.RowAt(0).Done > 0, 20000);
        // 否: the window and the job stay.
        rig.Dialogs.Answers = {false};
        QVERIFY(!w.close());
        QCOMPARE(rig.Dialogs.Questions.size(), 1);
        QVERIFY(w.isVisible());
        QVERIFY(w.Running());
        // 是: the job is cancelled and the window closes once the station has ended.
        rig.Dialogs.Answers = {true};
        // Refused even after a yes: the window must stay until the cancelled job has ended, and
        // then closes by itself. The wait below is for that second step.
        QVERIFY(!w.close());
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
        // The window is hidden but still owned by the rig, so its model can be read.
        QCOMPARE(ResultText(model.RowAt(0)), QString("已取消"));
        Signal(sim, SIGINT);
        QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished(5000));
        // The cancel really cut the job short: the memory does not hold the full image, in
        // agreement with the logged result.
        QVERIFY(dir.Read("memory.bin").left(IMAGE_SIZE) != image);
        QCOMPARE(LogRows(dir.Read("station.csv")).at(Adapter(0)).at("result"),
                 QString("cancelled"));
    }
    // The settings mean the same wherever the window starts. A shortcut started in folder A with
    // relative names, closed; then a start from folder B (a shortcut's home folder) with
    // --start alone: it watches A's folder, logs to A's log and traces into A's folder, and
    // leaves nothing in B.
    void aSecondStartFromAnotherFolderUsesTheFirstOnesFiles() {
        // data holds the settings both starts share, a holds the image, the watched folder, the
        // log and the traces, and b is the empty folder that must stay empty.
        TExeDir data, a, b;
        QDir(a.Path()).mkpath("by-id");
        const QByteArray image = ToBytes(ValidImage(8192, 6));
        a.Write("img.bin", image);
        // The current folder belongs to the whole process, so it is put back at the end for the
        // sake of whatever runs after this test.
        const QString before = QDir::currentPath();
        // One complete session: start in the given folder, flash one instrument, close. A failed
        // check inside leaves this lambda and not the test, which goes on with its next line but
        // is still reported as failed.
        const auto flashOne = [&](const QString &folder, const QStringList &args, int n) {
            QVERIFY(QDir::setCurrent(folder));
            const TStationStart start =
                StationStartIn(data.Path(), QStringList{"qx715-station"} + args, folder);
            QCOMPARE(start.Problem, QString());
            QProcess sim;
            sim.start(QX715_SIM_EXE, {"--link", a.File("by-id/" + Adapter(n)), "--program-out",
                                      a.File(QString("memory-%1.bin").arg(n))});
            QVERIFY(sim.waitForStarted());
            // Declared before the window, so that the ports and the dialogs outlive it when the
            // lambda ends.
            TListPortSource ports;
            TScriptedStationDialogs dialogs;
            TfrmStation w(data.Path(), ports, dialogs, start);
            const TStationModel &model = w.Model();
            QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() == 1 &&
                                         model.RowAt(0).Outcome == qx715::TSlotOutcome::soOk,
                                     20000);
            // The run went through without a message box, which matters most for the second start,
            // where the names come from the settings alone.
            QVERIFY(dialogs.Boxes().empty());
            // A close ends the run and keeps the settings.
            QSignalSpy ended(&w, &TfrmStation::StationEnded);
            w.close();
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
            QVERIFY(!w.Running());
            Signal(sim, SIGINT);
            QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished(5000));
        };
        flashOne(a.Path(),
                 {"--update", "img.bin", "--watch", "by-id", "--log", "shift.csv", "--trace",
                  "logs", "--start"},
                 0);
        // Kept absolute.
        const TStationChoice kept =
            ReadStationSettings(data.File(STATION_INI_FILE), StationDefaults(data.Path()));
        QCOMPARE(kept.File, a.File("img.bin"));
        QCOMPARE(kept.Log, a.File("shift.csv"));
        QCOMPARE(kept.Trace, a.File("logs"));
        QCOMPARE(kept.WatchFolder, a.File("by-id"));

        // Another adapter number, so that the second job gets a row of its own in LogRows instead
        // of replacing the first.
        flashOne(b.Path(), {"--start"}, 1);
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(QDir(b.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        const auto log = LogRows(a.Read("shift.csv"));
        // Two rows also show that the second run added to the log of the first and did not start
        // it afresh.
        QCOMPARE(log.size(), std::size_t(2));
        for (int n = 0; n < 2; ++n) {
            const auto row = log.at(Adapter(n));
            QCOMPARE(row.at("result"), QString("ok"));
            QCOMPARE(row.at("file"), a.File("img.bin"));
            QVERIFY2(row.at("trace").startsWith(a.File("logs/")), qPrintable(row.at("trace")));
            QVERIFY(QFile::exists(row.at("trace")));
            QCOMPARE(a.Read(QString("memory-%1.bin").arg(n)).left(image.size()), image);
        }
    }
};

QTEST_MAIN(TStationEndToEndTest)
#include "StationEndToEndTest.moc"
