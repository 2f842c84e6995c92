// Every cause the station window can show, walked: each set-up problem, warning and system
// error has its Chinese text, with no English word outside the names and paths it shows.
#include "StationSupport.h"

#include "station/SetupProblem.h"
#include "station/StationWarning.h"
#include "ui/station/StationCauseTexts.h"

#include "station/record/FreeLogName.h"

#include <QTest>

#include <system_error>

namespace {

using qx715::TSetupProblemKind;
using qx715::TStationWarningKind;

// Names as hostile as they come: Latin letters, spaces, a path.
const std::string SUBJECT = "/media/Shared Folder/fw release.bin";
const std::string ADAPTER = "usb-FTDI_FT232R_USB_UART_A10K1-if00-port0";

// Crossed with every kind in both walks below, so a kind's text is tried with causes that would
// not normally go with it.
const std::errc CAUSES[] = {std::errc::no_such_file_or_directory,
                            std::errc::permission_denied,
                            std::errc::no_space_on_device,
                            std::errc::read_only_file_system,
                            std::errc::device_or_resource_busy,
                            std::errc::not_a_directory,
                            std::errc::is_a_directory,
                            std::errc::io_error,
                            std::errc::filename_too_long,
                            std::errc::no_such_device,
                            std::errc::invalid_argument}; // one with no text of its own

// The Latin text a message may show, handed to EnglishWords as its exceptions. The list is
// returned by value, so a test can append to it with << without changing what the next call gives.
// The last entry is the same path that everyWarningIsChinese puts in Path; change the two
// together.
QStringList Names() {
    return {QString::fromStdString(SUBJECT), QString::fromStdString(ADAPTER),
            "/tmp/traces/debug-x.log"};
}

} // namespace

class TStationCauseTextsTest : public QObject {
    Q_OBJECT
private slots:
    void everySetupProblemIsChinese() {
        // The kinds are walked by number, which relies on the enumerators running from 0 without
        // gaps up to spTraceUnusable. A kind added after that one stays unwalked until this bound
        // is moved.
        for (int k = 0; k <= int(TSetupProblemKind::spTraceUnusable); ++k)
            for (const bool update : {true, false})
                for (const std::errc cause : CAUSES) {
                    qx715::TSetupProblem problem =
                        qx715::SetupProblem(static_cast<TSetupProblemKind>(k), SUBJECT,
                                            "the system's words", std::make_error_code(cause));
                    // Both hashes are filled in for each kind, not just for a mismatch. A run of
                    // 64 letters would count as a foreign word in the text, which is why the same
                    // two strings are among the exceptions below.
                    problem.Expected = std::string(64, 'a');
                    problem.Actual = std::string(64, 'b');
                    const QString text = SetupProblemText(problem, update);
                    const QStringList english = EnglishWords(
                        text, Names() << QString(64, 'a')
                                      << QString(64, 'b')
                                      // the free name a refused log suggests
                                      << QString::fromStdString(qx715::FreeLogName(SUBJECT)));
                    // Checked apart from the English words, because an empty text contains none
                    // and would pass the next check. The number printed on failure is the kind's
                    // place in its enum.
                    QVERIFY2(!text.isEmpty(), qPrintable(QString::number(k)));
                    QVERIFY2(english.isEmpty(), qPrintable(text + " | " + english.join(' ')));
                }
    }

    void aFileThatIsNotTheApprovedOneShowsBothHashes() {
        qx715::TSetupProblem problem =
            qx715::SetupProblem(TSetupProblemKind::spHashMismatch, SUBJECT, "");
        // Two different letters, so that a text showing one hash twice, or one of them alone,
        // fails.
        problem.Expected = std::string(64, 'a');
        problem.Actual = std::string(64, 'b');
        const QString text = SetupProblemText(problem, true);
        QVERIFY(text.contains(QString(64, 'a')));
        QVERIFY(text.contains(QString(64, 'b')));
        QVERIFY(text.contains("不是批准的文件"));
    }

    void everyWarningIsChinese() {
        for (int k = 0; k <= int(TStationWarningKind::swWatchFailed); ++k)
            for (const std::errc cause : CAUSES) {
                qx715::TStationWarning warning;
                warning.Kind = static_cast<TStationWarningKind>(k);
                // Which subject a warning gets goes by its place in the enum: from swLogFailing on
                // it is a file path, before that an adapter name. Reordering the kinds changes
                // what is tried here.
                warning.Subject = k >= int(TStationWarningKind::swLogFailing) ? SUBJECT : ADAPTER;
                warning.Path = "/tmp/traces/debug-x.log";
                warning.Detail = "this instrument's answers do not name every request";
                warning.Cause = std::make_error_code(cause);
                warning.Count = 3;
                const QString text = WarningText(warning);
                const QStringList english = EnglishWords(text, Names());
                QVERIFY2(!text.isEmpty(), qPrintable(QString::number(k)));
                QVERIFY2(english.isEmpty(), qPrintable(text + " | " + english.join(' ')));
            }
    }

    void aSystemErrorSaysWhatItMeansForWhatItConcerns() {
        // The first four cases pair the same error with different subjects, since the wording
        // depends on both: a missing file and a missing folder are told apart, as are a refused
        // read and a refused write.
        const struct {
            std::errc Cause;
            TCauseSubject Subject;
            const char *Says;
        } cases[] = {
            {std::errc::no_such_file_or_directory, TCauseSubject::csReadFile, "文件不存在"},
            {std::errc::no_such_file_or_directory, TCauseSubject::csFolder, "文件夹不存在"},
            {std::errc::permission_denied, TCauseSubject::csWriteFile, "没有写入权限"},
            {std::errc::permission_denied, TCauseSubject::csReadFile, "没有读取权限"},
            {std::errc::no_space_on_device, TCauseSubject::csWriteFile, "磁盘已满"},
            {std::errc::device_or_resource_busy, TCauseSubject::csPort, "端口被占用"},
        };
        for (const auto &c : cases)
            QCOMPARE(CauseText(std::make_error_code(c.Cause), c.Subject), QString(c.Says));
    }
};

QTEST_MAIN(TStationCauseTextsTest)
#include "StationCauseTextsTest.moc"
