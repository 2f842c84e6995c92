// The window's data folder: which folder for which program folder and environment, the write
// test, and the QX715.ini a per-user folder starts from.
#include "ui/DataFolder.h"
#include "ui/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the choice, the write test and the setup of the data folder with Qt Test. A slot ending
// in _data fills a table, and the slot of the same name runs once for each row. The choosing
// functions get the environment and the system as arguments, so the Linux and Windows rules are
// both checked on one machine. The later tests work on real files in temporary folders and read
// the result back through the settings reader. Declaring the metatype lets the system enum be a
// table column.
Q_DECLARE_METATYPE(TDataFolderSystem)

namespace {

// A failed QVERIFY returns only from this helper: the failure is recorded, but the calling test
// runs on. The file is closed on return, so the caller can read the content at once.
void WriteFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that can't be opened reads as empty, the same as an empty file.
QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The slots share no state: those that need files make their own temporary folders, which are
// removed when the slot ends.
class TDataFolderTest : public QObject {
    Q_OBJECT

private slots:
    // Each row must stream its values in the order and with the exact types of these columns, and
    // choose() fetches them by the same names.
    void choose_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("localAppData");
        QTest::addColumn<TDataFolderSystem>("system");
        QTest::addColumn<QString>("folder");
        const auto linux = TDataFolderSystem::Linux;
        const auto windows = TDataFolderSystem::Windows;
        QTest::newRow("writable program folder") << true << "/x"
                                                 << "/home/op"
                                                 << "" << linux << "/opt/qx/";
        // LOCALAPPDATA is set here, yet a writable program folder wins.
        QTest::newRow("writable, Windows")
            << true << ""
            << ""
            << "C:\\Users\\op\\AppData\\Local" << windows << "/opt/qx/";
        QTest::newRow("read-only, XDG_DATA_HOME") << false << "/data/op"
                                                  << "/home/op"
                                                  << "" << linux << "/data/op/qx715/";
        // The slash is not doubled: "/data/op/" gives the same folder as "/data/op" in the row
        // above.
        QTest::newRow("read-only, XDG_DATA_HOME with slash") << false << "/data/op/"
                                                             << "/home/op"
                                                             << "" << linux << "/data/op/qx715/";
        QTest::newRow("read-only, no XDG_DATA_HOME")
            << false << ""
            << "/home/op"
            << "" << linux << "/home/op/.local/share/qx715/";
        // A relative path would depend on the working directory, so the choice falls through to
        // HOME.
        QTest::newRow("read-only, relative XDG_DATA_HOME ignored")
            << false << "data"
            << "/home/op"
            << "" << linux << "/home/op/.local/share/qx715/";
        // With no per-user place to go to, the program folder comes back although it is read-only.
        QTest::newRow("read-only, no HOME either") << false << ""
                                                   << ""
                                                   << "" << linux << "/opt/qx/";
        // XDG_DATA_HOME and HOME are filled in to show that Windows ignores them; the backslashes
        // come back as forward slashes.
        QTest::newRow("read-only, Windows")
            << false << "/data/op"
            << "/home/op"
            << "C:\\Users\\op\\AppData\\Local" << windows << "C:/Users/op/AppData/Local/qx715/";
        QTest::newRow("read-only, Windows without LOCALAPPDATA") << false << ""
                                                                 << ""
                                                                 << "" << windows << "/opt/qx/";
    }
    void choose() {
        QFETCH(bool, writable);
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(QString, localAppData);
        QFETCH(TDataFolderSystem, system);
        QFETCH(QString, folder);
        QCOMPARE(ChooseDataFolder("/opt/qx/", writable, {xdg, home, localAppData}, system), folder);
    }

    void systemProgramFolders_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<TDataFolderSystem>("system");
        QTest::addColumn<bool>("isSystem");
        QTest::newRow("/usr/bin") << "/usr/bin/" << TDataFolderSystem::Linux << true;
        QTest::newRow("/usr/local/bin") << "/usr/local/bin/" << TDataFolderSystem::Linux << true;
        QTest::newRow("a build folder")
            << "/home/op/qx715/build/" << TDataFolderSystem::Linux << false;
        QTest::newRow("/opt") << "/opt/qx715/" << TDataFolderSystem::Linux << false;
        // Starts with the characters "/usr" but is another folder, so a bare prefix match would
        // fail this row.
        QTest::newRow("/usrdata") << "/usrdata/" << TDataFolderSystem::Linux << false;
        QTest::newRow("Windows") << "/usr/bin/" << TDataFolderSystem::Windows << false;
    }
    void systemProgramFolders() {
        QFETCH(QString, folder);
        QFETCH(TDataFolderSystem, system);
        QFETCH(bool, isSystem);
        QCOMPARE(SystemProgramFolder(folder, system), isSystem);
    }

    void writableIsTriedByCreatingAFile() {
        QTemporaryDir dir;
        QVERIFY(FolderWritable(dir.path()));
        // The trial file must be gone again; Hidden makes a leftover dot file count too.
        QVERIFY(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
        QVERIFY(!FolderWritable(dir.path() + "/missing"));
        WriteFile(dir.path() + "/file", "x");
        QVERIFY(!FolderWritable(dir.path() + "/file"));
        QVERIFY(!FolderWritable("/proc/1")); // no file can be created there, not even by root
    }

    void perUserFolderStartsFromTheProgramFoldersSettings() {
        QTemporaryDir program, user;
        // QTemporaryDir gives its path without a final slash, while file names are appended
        // directly to the program folder.
        const QString programFolder = program.path() + "/";
        WriteFile(programFolder + "QX715.ini",
                  "[COMMUNICATION]\nPORT=/dev/ttyUSB3\nNETHOST=10.0.0.7\nNETPORT=5000\n");
        // Without write permission on the source, the write further down also covers a copy made
        // from a read-only file.
        QFile::setPermissions(programFolder + "QX715.ini", QFile::ReadOwner | QFile::ReadOther);
        // The "xdg" folder does not exist yet, so both it and "qx715" have to be created.
        const TDataFolderEnv env{user.path() + "/xdg", "", ""};

        const QString folder =
            PrepareDataFolder(programFolder, false, env, TDataFolderSystem::Linux);
        QCOMPARE(folder, user.path() + "/xdg/qx715/");
        const TCommSettings read = ReadCommSettings(folder + "QX715.ini");
        QCOMPARE(read.PortName, QString("/dev/ttyUSB3"));
        QCOMPARE(read.NetHost, QString("10.0.0.7"));
        QCOMPARE(read.NetPort, 5000);
        // The per-user copy is the one written, keeping the defaults it started from.
        QVERIFY(WriteCommSettings(folder + "QX715.ini", "/dev/ttyUSB0", 115200));
        QVERIFY(ReadFile(folder + "QX715.ini").contains("NETHOST=10.0.0.7"));
        QVERIFY(!ReadFile(programFolder + "QX715.ini").contains("115200"));

        // Once the user has settings of their own, they are kept.
        PrepareDataFolder(programFolder, false, env, TDataFolderSystem::Linux);
        // 115200 was written only to the per-user file, so copying the program folder's file over
        // it again would lose the value.
        QCOMPARE(ReadCommSettings(folder + "QX715.ini").BaudRate, 115200);
    }

    void writableProgramFolderIsUsedAsItIs() {
        QTemporaryDir program, user;
        const QString programFolder = program.path() + "/";
        const TDataFolderEnv env{user.path(), "", ""};
        QCOMPARE(PrepareDataFolder(programFolder, true, env, TDataFolderSystem::Linux),
                 programFolder);
        // The environment offers a usable per-user folder, which must not be created as a side
        // effect.
        QVERIFY(!QFileInfo::exists(user.path() + "/qx715"));
    }
};

QTEST_MAIN(TDataFolderTest)
#include "DataFolderTest.moc"
