// QX715.ini: reading with its defaults, writing that leaves the rest of the file alone, and
// the window's start and end around it.
#include "GuiSupport.h"
#include "ui/Controls.h"
#include "ui/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// True when the file is now refused to this process; false for an administrator.
bool MakeReadOnly(const QString &path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile probe(path);
    // Opening is the real test, since permission bits do not bind root. ReadWrite does not
    // truncate, so a probe that succeeds leaves the content as it was.
    return !probe.open(QIODevice::ReadWrite);
}

// The immutable attribute (chattr +i), taken off again at the end so the folder can go.
class TImmutable {
public:
    ~TImmutable() { Clear(); }
    // The path is kept even when setting the flag fails, so Clear then still tries to take it off.
    bool Set(const QString &path) {
        FPath = path;
        return Flag(true);
    }
    // Forgetting the path makes a second call do nothing, which lets a test clear early and the
    // destructor run later.
    void Clear() {
        if (!FPath.isEmpty())
            Flag(false);
        FPath.clear();
    }

private:
    // Reads the attributes, changes the one bit and writes them back, so the file's other
    // attributes survive.
    bool Flag(bool on) {
#ifdef __linux__
        // Read-only is enough for the ioctl, and it has to be: an immutable file cannot be opened
        // for writing, not even to clear the flag.
        const int fd = ::open(QFile::encodeName(FPath).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // Skipped when the read above failed, so a made-up set of flags is never written.
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
#else
        (void)on;
        // Elsewhere the attribute counts as unavailable, and the row that needs it is skipped.
        return false;
#endif
    }
    QString FPath;
};

} // namespace

class TSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void read_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("netHost");
        QTest::addColumn<int>("netPort");
        // These are the defaults that the later rows fall back to, key by key: COM1, 57600, no
        // host, port 0.
        QTest::newRow("no file") << QByteArray() << "COM1" << 57600 << "" << 0;
        // The same key names under another section are not picked up.
        QTest::newRow("other section only")
            << QByteArray("[OTHER]\nPORT=COM9\nBAUDRATE=9600\n") << "COM1" << 57600 << "" << 0;
        QTest::newRow("both") << QByteArray("[COMMUNICATION]\r\nPORT=COM3\r\nBAUDRATE=19200\r\n")
                              << "COM3" << 19200 << "" << 0;
        // Section and key names match in any case, while the value keeps its own: "com3" stays
        // lower-case.
        QTest::newRow("lower-case names")
            << QByteArray("[communication]\nport=com3\nbaudrate=38400\n") << "com3" << 38400 << ""
            << 0;
        QTest::newRow("baud missing")
            << QByteArray("[COMMUNICATION]\nPORT=COM2\n") << "COM2" << 57600 << "" << 0;
        QTest::newRow("baud 4800")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=4800\n") << "COM1" << 4800 << "" << 0;
        QTest::newRow("baud no number")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=fast\n") << "COM1" << 57600 << "" << 0;
        // Junk after the digits spoils the whole value: the result is the default, not 9600.
        QTest::newRow("baud trailing junk")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=9600bd\n") << "COM1" << 57600 << "" << 0;
        QTest::newRow("baud empty")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=\n") << "COM1" << 57600 << "" << 0;
        QTest::newRow("baud with sign")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=+9600\n") << "COM1" << 9600 << "" << 0;
        // Hexadecimal is accepted: 0x1C200 is 65536 + 49152 + 512 = 115200.
        QTest::newRow("baud 0x") << QByteArray("[COMMUNICATION]\nBAUDRATE=0x1C200\n") << "COM1"
                                 << 115200 << "" << 0;
        QTest::newRow("baud $") << QByteArray("[COMMUNICATION]\nBAUDRATE=$E100\n") << "COM1"
                                << 57600 << "" << 0;
        QTest::newRow("network") << QByteArray("[COMMUNICATION]\nPORT=TCP/IP\nNETHOST=10.0.0.7\n"
                                               "NETPORT=4001\n")
                                 << "TCP/IP" << 57600 << "10.0.0.7" << 4001;
        // Text that is no number gives 0, the same as a missing key.
        QTest::newRow("net port no number")
            << QByteArray("[COMMUNICATION]\nNETPORT=x\n") << "COM1" << 57600 << "" << 0;
        // Windows Notepad saves UTF-8 with a byte-order mark.
        QTest::newRow("mark") << QByteArray("\xEF\xBB\xBF[COMMUNICATION]\r\nPORT=COM3\r\n"
                                            "BAUDRATE=19200\r\n")
                              << "COM3" << 19200 << "" << 0;
        QTest::newRow("mark, section later")
            << QByteArray("\xEF\xBB\xBF; tool\r\n[COMMUNICATION]\r\nPORT=COM4\r\n") << "COM4"
            << 57600 << "" << 0;
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << "COM1" << 57600 << "" << 0;
    }

    void read() {
        QFETCH(QByteArray, content);
        QFETCH(QString, port);
        QFETCH(int, baud);
        QFETCH(QString, netHost);
        QFETCH(int, netPort);
        TExeDir dir;
        // An empty content column leaves the folder without the file, which is how the "no file"
        // row works.
        if (!content.isEmpty())
            dir.Write("QX715.ini", content);
        const TCommSettings s = ReadCommSettings(dir.File("QX715.ini"));
        QCOMPARE(s.PortName, port);
        QCOMPARE(s.BaudRate, baud);
        QCOMPARE(s.NetHost, netHost);
        QCOMPARE(s.NetPort, netPort);
    }

    void writeKeepsEverythingElse() {
        TExeDir dir;
        // The content holds what a careless rewrite would damage: a PORT in another section,
        // comments, a blank line, spaces around an equals sign, keys lying between the two that
        // are written, and a last line without a line end.
        const QByteArray before = "; settings of the maintenance tool\r\n"
                                  "[DISPLAY]\r\n"
                                  "PORT=keep-me\r\n"
                                  "\r\n"
                                  "[COMMUNICATION]\r\n"
                                  "# the instrument\r\n"
                                  "PORT = com3\r\n"
                                  "NETHOST=10.0.0.7\r\n"
                                  "BAUDRATE=4800\r\n"
                                  "NETPORT=4001\r\n"
                                  "[LAST]\r\n"
                                  "A=B";
        dir.Write("QX715.ini", before);
        QVERIFY(WriteCommSettings(dir.File("QX715.ini"), "COM7", 115200));
        QByteArray expected = before;
        // A rewritten line loses the spaces around its equals sign and takes minIni's line end;
        // all other lines keep their \r\n. The search text includes those spaces, so neither the
        // PORT under [DISPLAY] nor NETPORT is touched.
        expected.replace("PORT = com3\r\n", "PORT=COM7" + INI_EOL);
        expected.replace("BAUDRATE=4800\r\n", "BAUDRATE=115200" + INI_EOL);
        QCOMPARE(dir.Read("QX715.ini"), expected);
        // The UDP peer is read, never written.
        const TCommSettings s = ReadCommSettings(dir.File("QX715.ini"));
        QCOMPARE(s.NetHost, QString("10.0.0.7"));
        QCOMPARE(s.NetPort, 4001);
    }

    void writeKeepsTheMark_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray mark("\xEF\xBB\xBF");
        // The lines minIni writes (a bare \n below) end as it ends them on this platform.
        auto written = [](QByteArray text) {
            // Each \r\n is parked as \x01 first, so that only bare \n are converted. Where INI_EOL
            // is \r\n, converting directly would turn an existing \r\n into \r\r\n.
            return text.replace("\r\n", "\x01").replace("\n", INI_EOL).replace("\x01", "\r\n");
        };
        QTest::newRow("section first")
            << mark + "[COMMUNICATION]\r\nPORT=COM3\r\nBAUDRATE=19200\r\n[X]\r\nY=Z\r\n"
            << written(mark + "[COMMUNICATION]\r\nPORT=COM7\nBAUDRATE=115200\n[X]\r\nY=Z\r\n");
        // An existing key is replaced where it stands, and a missing one is added at the end of
        // its section, so here PORT follows BAUDRATE.
        QTest::newRow("section later")
            << mark + "; tool\r\n[COMMUNICATION]\r\nBAUDRATE=4800\r\n"
            << written(mark + "; tool\r\n[COMMUNICATION]\r\nBAUDRATE=115200\nPORT=COM7\n");
        // A missing section is added at the end of the file, with PORT before BAUDRATE.
        QTest::newRow("no section")
            << mark + "[X]\r\nY=Z\r\n"
            << written(mark + "[X]\r\nY=Z\r\n[COMMUNICATION]\nPORT=COM7\nBAUDRATE=115200\n");
        // A line end goes in after the mark, so the new section starts on a line of its own.
        QTest::newRow("mark only")
            << mark << written(mark + "\n[COMMUNICATION]\nPORT=COM7\nBAUDRATE=115200\n");
    }

    void writeKeepsTheMark() {
        // The section behind the mark is found and updated, never added a second time.
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        TExeDir dir;
        dir.Write("QX715.ini", before);
        QVERIFY(WriteCommSettings(dir.File("QX715.ini"), "COM7", 115200));
        QCOMPARE(dir.Read("QX715.ini"), after);
        const TCommSettings s = ReadCommSettings(dir.File("QX715.ini"));
        QCOMPARE(s.PortName, QString("COM7"));
        QCOMPARE(s.BaudRate, 115200);
    }

    // The settings are written when the windows are destroyed, so the file can be compared only
    // after the inner block has ended.
    void windowKeepsTheUsersSettingsBehindAMark() {
        TExeDir dir;
        const QByteArray file = "\xEF\xBB\xBF[COMMUNICATION]\r\nPORT=COM3\r\nBAUDRATE=19200\r\n";
        dir.Write("QX715.ini", file);
        TListPortSource ports;
        ports.Names = {"COM1", "COM3"};
        TScriptedDialogs dialogs;
        {
            TWindows w(dir.Path(), ports, dialogs);
            QVERIFY(w.ShowAndActivate());
            QCOMPARE(w.frmMain->PortName(), QString("COM3"));
            QCOMPARE(w.frmMain->BaudRate(), 19200);
            QCOMPARE(w.frmMain->ComboName->currentText(), QString("COM3"));
        }
        // Unchanged values leave their lines as they were.
        QCOMPARE(dir.Read("QX715.ini"), file);
        QVERIFY(dialogs.Boxes.empty());
    }

    // The windows are created and destroyed without being shown, and that alone writes a complete
    // section.
    void endWithoutChangeCreatesTheFile() {
        TExeDir dir;
        TListPortSource ports;
        TScriptedDialogs dialogs;
        { TWindows w(dir.Path(), ports, dialogs); }
        // COM1 on Windows; elsewhere no port was listed, so none was taken.
        QCOMPARE(dir.Read("QX715.ini"), "[COMMUNICATION]" + INI_EOL +
                                            "PORT=" + DefaultPortName().toUtf8() + INI_EOL +
                                            "BAUDRATE=57600" + INI_EOL);
        QVERIFY(dialogs.Boxes.empty());
    }

    void endWritesStoredValuesBack() {
        // Values no control offers survive a run in which the operator picks nothing.
        TExeDir dir;
        // Neither value matches a choice: the listed ports are COM1 and COM2, and 4800 is not
        // among the offered rates.
        dir.Write("QX715.ini", "[COMMUNICATION]\nPORT=TCP/IP\nBAUDRATE=4800\n");
        TListPortSource ports;
        ports.Names = {"COM1", "COM2"};
        TScriptedDialogs dialogs;
        {
            TWindows w(dir.Path(), ports, dialogs);
            QVERIFY(w.ShowAndActivate());
        }
        QCOMPARE(dir.Read("QX715.ini"),
                 QByteArray("[COMMUNICATION]\nPORT=TCP/IP\nBAUDRATE=4800\n"));
    }

    // Each row names one way to make the write at the end fail; the last two are skipped where the
    // system cannot produce them.
    void endReportsAFileThatCannotBeWritten_data() {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("program folder gone") << "gone";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("immutable") << "immutable";
    }

    void endReportsAFileThatCannotBeWritten() {
        QFETCH(QString, blocker);
        const QByteArray file = "[COMMUNICATION]\nPORT=COM3\nBAUDRATE=19200\n";
        // Held by pointer so that the "gone" row can delete the folder while the windows still
        // exist. Folder and path are copied out first because they are needed after that.
        auto dir = std::make_unique<TExeDir>();
        const QString folder = dir->Path();
        const QString path = dir->File("QX715.ini");
        if (blocker == "folder") {
            // Puts a non-empty folder under the file's name, so it can neither be opened as a file
            // nor be replaced by one.
            QVERIFY(QDir(folder).mkpath("QX715.ini/inside"));
        } else {
            dir->Write("QX715.ini", file);
            if (blocker == "read-only" && !MakeReadOnly(path))
                QSKIP("a read-only file stays writable here (run as root)");
        }
        // Declared after dir and so destroyed before it, also when a check returns early: the flag
        // has to be off before the folder can be deleted.
        TImmutable immutable;
        if (blocker == "immutable" && !immutable.Set(path))
            QSKIP("no immutable attribute here (needs root and a file system that has it)");
        TListPortSource ports;
        ports.Names = {"COM1"};
        TScriptedDialogs dialogs;
        {
            TWindows w(folder, ports, dialogs);
            QVERIFY(w.ShowAndActivate());
            // A change to write, so that a write that went through would show.
            w.frmMain->ComboName->setCurrentIndex(0);
            // When index 0 is already current, setCurrentIndex emits no change signal; the direct
            // call takes the choice over in either case.
            w.frmMain->ComboNameChange();
            // Must happen before the block ends, since the write comes with the destruction of the
            // windows.
            if (blocker == "gone")
                dir.reset();
        }
        // A failed QCOMPARE returns from the test, so Boxes[0] below is reached only when there is
        // exactly one box.
        QCOMPARE(dialogs.Boxes.size(), std::size_t(1));
        QCOMPARE(dialogs.Boxes[0].Caption, QString("食品安全检测仪"));
        QCOMPARE(dialogs.Boxes[0].Text,
                 "Unable to write to " + QDir::toNativeSeparators(path) + ".");
        // Here dir is null and the folder does not exist, so the checks below have nothing to look
        // at.
        if (blocker == "gone")
            return;
        immutable.Clear();
        // Nothing changed, nothing left beside it.
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Hidden entries are listed too, so a leftover temporary file would show up as a second
        // name.
        QCOMPARE(left, QStringList{"QX715.ini"});
        if (blocker == "folder")
            QVERIFY(QFileInfo(folder + "QX715.ini/inside").isDir());
        else
            QCOMPARE(dir->Read("QX715.ini"), file);
    }

    void endRemovesAnEarlierTemporaryFile() {
        // An earlier version could leave minIni's temporary file when its rename failed.
        TExeDir dir;
        // BAUDRATE is missing on purpose of the check below: the end then has a line to add, so
        // the file really is written.
        dir.Write("QX715.ini", "[COMMUNICATION]" + INI_EOL + "PORT=COM3" + INI_EOL);
        // The temporary name is the file's own name with its last letter replaced by a tilde.
        dir.Write("QX715.in~", "[COMMUNICATION]\nPORT=COM3\n");
        TListPortSource ports;
        TScriptedDialogs dialogs;
        { TWindows w(dir.Path(), ports, dialogs); }
        QVERIFY(dialogs.Boxes.empty());
        QVERIFY(!QFileInfo::exists(dir.File("QX715.in~")));
        // COM3 survives although the port source lists nothing, and the missing rate is added with
        // its default.
        QCOMPARE(dir.Read("QX715.ini"),
                 "[COMMUNICATION]" + INI_EOL + "PORT=COM3" + INI_EOL + "BAUDRATE=57600" + INI_EOL);
    }
};

QTEST_MAIN(TSettingsTest)
#include "SettingsTest.moc"
