// Both windowed programs started where there is no display (over SSH): help, version and bad
// options still work, and any other start ends with one line and status 2, never a core dump.
#include "ui/WindowStart.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

struct TRun {
    int Status = -1;
    bool Crashed = true;
    QString Out;
    QString Err;
};

// display: the DISPLAY to give; empty: none at all.
TRun Run(const QString &program, const QStringList &args, const QString &display = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    TRun run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.Status = process.exitCode();
    run.Crashed = process.exitStatus() != QProcess::NormalExit;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TWindowStartTest : public QObject {
    Q_OBJECT

private slots:
    void withoutADisplay_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // part of standard output; empty: none at all
        QTest::addColumn<QString>("err"); // the one line on standard error; empty: none
        for (const QString &program : {QString(QX715_STATION_EXE), QString(QX715_GUI_EXE)}) {
            const QString name = QFileInfo(program).baseName();
            QTest::addRow("%s --help", qPrintable(name))
                << program << QStringList{"--help"} << 0 << "--version"
                << "";
            QTest::addRow("%s --version", qPrintable(name))
                << program << QStringList{"--version"} << 0 << name + " "
                << "";
            QTest::addRow("%s bad option", qPrintable(name))
                << program << QStringList{"--no-such-option"} << START_FAILED << ""
                << name + "：命令行参数错误：";
            QTest::addRow("%s window", qPrintable(name))
                << program << QStringList{} << START_FAILED << "" << NoDisplayLine(name).trimmed();
        }
        QTest::newRow("qx715-station started at once")
            << QString(QX715_STATION_EXE) << QStringList{"--start", "--lock"} << START_FAILED << ""
            << NoDisplayLine("qx715-station").trimmed();
        QTest::newRow("qx715-station's own options")
            << QString(QX715_STATION_EXE) << QStringList{"--help"} << 0 << "--image-sha256"
            << "";
    }

    void withoutADisplay() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const TRun run = Run(program, args);
        QVERIFY2(!run.Crashed, qPrintable(run.Err));
        QCOMPARE(run.Status, status);
        if (out.isEmpty())
            QCOMPARE(run.Out, QString());
        else
            QVERIFY2(run.Out.contains(out), qPrintable(run.Out));
        if (err.isEmpty()) {
            QCOMPARE(run.Err, QString());
        } else {
            QCOMPARE(run.Err.count('\n'), 1);
            QVERIFY2(run.Err.startsWith(err), qPrintable(run.Err));
        }
    }

    // A DISPLAY that nobody answers (a forwarding gone): Qt's platform fails to start, and the
    // program still ends with one line of its own.
    void aDisplayThatNobodyAnswers() {
        for (const QString &program : {QString(QX715_STATION_EXE), QString(QX715_GUI_EXE)}) {
            const TRun run = Run(program, {}, ":7391");
            QVERIFY2(!run.Crashed, qPrintable(run.Err));
            QCOMPARE(run.Status, START_FAILED);
            QCOMPARE(run.Err, NoDisplayLine(QFileInfo(program).baseName()));
        }
    }

    // The man page and --help name the same options, so neither tells of one the other lacks.
    void theManPageAndTheHelpNameTheSameOptions() {
        const QRegularExpression option("--[a-z0-9][a-z0-9-]*");
        const auto options = [&](const QString &text) {
            QSet<QString> found;
            for (const QRegularExpressionMatch &m : option.globalMatch(text))
                found << m.captured();
            return found;
        };
        const TRun help = Run(QX715_STATION_EXE, {"--help"});
        QFile man(QX715_STATION_MAN);
        QVERIFY(man.open(QIODevice::ReadOnly));
        // The page's own escapes: "\-" is a minus.
        const QString page = QString::fromUtf8(man.readAll()).replace("\\-", "-");
        QCOMPARE(options(page), options(help.Out));
        QVERIFY(!page.contains("refuse"));
    }
};

QTEST_GUILESS_MAIN(TWindowStartTest)
#include "WindowStartTest.moc"
