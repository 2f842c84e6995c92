// The program update command up to the job: the file dialog, the three checks with their
// boxes, the status text, and panel 0 cleared after the showing.
#include "GuiSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

// Lowest byte first: 1001 is 0x3E9 and is stored as E9 03 00 00. The vector must already reach to
// at + 3.
void PutLe32(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The reverse of PutLe32. The cast comes before the shift, because a byte of 0x80 or more shifted
// by 24 would not fit a signed int.
std::uint32_t GetLe32(const std::vector<std::uint8_t> &bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

// Sets the length field and then rebalances the sum at offset 8, so only the length is wrong.
std::vector<std::uint8_t> WithLengthField(std::vector<std::uint8_t> bytes, std::uint32_t length) {
    // The old length is needed for the correction two lines down, so it has to be read before it
    // is overwritten.
    const std::uint32_t old = GetLe32(bytes, 4);
    PutLe32(bytes, 4, length);
    // What the length gains, the field at 8 gives up: going from 1024 to 1025 lowers it by 1, and
    // the sum of all words stays the same. The arithmetic is unsigned, so it wraps without harm.
    PutLe32(bytes, 8, GetLe32(bytes, 8) + old - length);
    return bytes;
}

} // namespace

// Most tests write a file, script the file dialog to choose it, run the update command on real
// windows and then compare the boxes, the progress window's showings and status panel 0. A refused
// file gives one box and no showing, and an accepted one gives a showing and no box. The status
// text and the dialog's file filter are tested on their own, without the main window.
class TUpdateCommandTest : public QObject {
    Q_OBJECT

private slots:
    // Only the last three digits are set apart, padded with zeros, and the part before the comma
    // is not grouped again: 512 gives 0,512 and 1234567 gives 1234,567.
    void statusText_data() {
        QTest::addColumn<qulonglong>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("1024") << 1024ull << "更新程序文件:APP.BIN 文件大小:1,024字节";
        QTest::newRow("512") << 512ull << "更新程序文件:APP.BIN 文件大小:0,512字节";
        QTest::newRow("123456") << 123456ull << "更新程序文件:APP.BIN 文件大小:123,456字节";
        QTest::newRow("1234567") << 1234567ull << "更新程序文件:APP.BIN 文件大小:1234,567字节";
        // The largest 32-bit size, which would turn negative in a signed int.
        QTest::newRow("4 GiB - 1")
            << 4294967295ull << "更新程序文件:APP.BIN 文件大小:4294967,295字节";
    }

    void statusText() {
        QFETCH(qulonglong, size);
        QFETCH(QString, text);
        QCOMPARE(TfrmMain::UpdateStatusText("APP.BIN", size), text);
    }

    void rejectedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const auto good = ValidImage(1024);
        QTest::newRow("empty") << QByteArray() << "程序文件数据错误";
        // One byte under the 256 that acceptedFiles lets through.
        QTest::newRow("255 bytes")
            << ToBytes(std::vector<std::uint8_t>(good.begin(), good.begin() + 255))
            << "程序文件数据错误";
        QTest::newRow("length one more")
            << ToBytes(WithLengthField(good, 1025)) << "程序文件长度错误";
        QTest::newRow("length one less")
            << ToBytes(WithLengthField(good, 1023)) << "程序文件长度错误";
        auto badSum = good;
        // Byte 300 lies well behind the fields at 4 and 8, so the length stays right and only the
        // sum is off.
        badSum[300] ^= 0x01;
        QTest::newRow("word sum") << ToBytes(badSum) << "程序文件校验和错误";
        // A short file is rejected as short even when its length field is also wrong.
        auto shortAndWrong = ValidImage(256);
        // 255 bytes are left while the length field still says 256, so both checks would fail and
        // the message shows which one comes first.
        shortAndWrong.pop_back();
        QTest::newRow("short first") << ToBytes(shortAndWrong) << "程序文件数据错误";
    }

    void rejectedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        TExeDir dir;
        dir.Write("app.bin", bytes);
        TListPortSource ports;
        TScriptedDialogs dialogs;
        dialogs.FileAnswers = {dir.File("app.bin")};
        TWindows w(dir.Path(), ports, dialogs);
        TShowingWatcher watcher(w);
        QVERIFY(w.ShowAndActivate());
        // Goes through the button, so its link to the command is tested too; several other tests
        // call the action directly.
        QTest::mouseClick(w.frmMain->Button1, Qt::LeftButton);
        QCOMPARE(dialogs.Boxes.size(), std::size_t(1));
        QCOMPARE(dialogs.Boxes[0].Caption, QString("食品安全检测仪"));
        QCOMPARE(dialogs.Boxes[0].Text, message);
        // A refused file must never bring up the progress window, and the empty panel below shows
        // that no status text was left either.
        QVERIFY(watcher.Showings.empty());
        QCOMPARE(w.frmMain->StatusPanel(0)->text(), QString());
    }

    // A file too large for a job, or with a wrong length field, is refused from its start: read
    // whole, 3 GiB would hold the window for seconds.
    void hugeFileRefusedAtOnce() {
        TExeDir dir;
        QFile huge(dir.File("huge.bin"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // 3 << 30 is 3221225472 and does not fit a 32-bit int, hence the qint64. The grown file
        // reads as zeros, so its length field is 0 and cannot match.
        QVERIFY(huge.resize(qint64{3} << 30)); // sparse
        huge.close();
        TListPortSource ports;
        TScriptedDialogs dialogs;
        dialogs.FileAnswers = {dir.File("huge.bin")};
        TWindows w(dir.Path(), ports, dialogs);
        TShowingWatcher watcher(w);
        QElapsedTimer took;
        took.start();
        w.frmMain->actUpdateExecute();
        // The limit is what proves the point: refusing from the first bytes takes next to no time,
        // reading 3 GiB does not.
        QVERIFY2(took.elapsed() < 1000, "not read whole");
        QCOMPARE(dialogs.Boxes.size(), std::size_t(1));
        QCOMPARE(dialogs.Boxes[0].Text, QString("程序文件长度错误"));
        QVERIFY(watcher.Showings.empty());
    }

    void unreadableFile() {
        TExeDir dir;
        // A folder with a fitting name: it exists and can be chosen, but cannot be read as a file.
        QVERIFY(QDir(dir.Path()).mkdir("folder.bin"));
        TListPortSource ports;
        TScriptedDialogs dialogs;
        dialogs.FileAnswers = {dir.File("folder.bin")};
        TWindows w(dir.Path(), ports, dialogs);
        TShowingWatcher watcher(w);
        w.frmMain->actUpdateExecute();
        QCOMPARE(dialogs.Boxes.size(), std::size_t(1));
        // The first line is the program's own and is compared exactly. The second is checked only
        // for the name, so its wording is left open.
        const QStringList lines = dialogs.Boxes[0].Text.split('\n');
        QCOMPARE(lines.value(0), QString("无法读取程序文件folder.bin"));
        QVERIFY(lines.value(1).contains("folder.bin"));
        QVERIFY(watcher.Showings.empty());
    }

    void cancelledDialog() {
        TExeDir dir;
        TListPortSource ports;
        TScriptedDialogs dialogs;
        TWindows w(dir.Path(), ports, dialogs);
        TShowingWatcher watcher(w);
        // A marker, so that a panel cleared by a cancelled command would be noticed.
        w.frmMain->StatusPanel(0)->setText("before");
        w.frmMain->actUpdateExecute();
        QCOMPARE(dialogs.FileRequests.size(), std::size_t(1));
        const TOpenDialogSetup &setup = dialogs.FileRequests[0];
        QCOMPARE(setup.Title, QString("选择要下载的程序"));
        QCOMPARE(setup.Filter, QString("程序二进制文件(*.BIN)"));
        QCOMPARE(setup.DefaultExt, QString("BIN"));
        QVERIFY(dialogs.Boxes.empty());
        QVERIFY(watcher.Showings.empty());
        QCOMPARE(w.frmMain->StatusPanel(0)->text(), QString("before"));
    }

    void acceptedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("panel0");
        QTest::newRow("256 bytes")
            << ToBytes(ValidImage(256)) << "更新程序文件:app.bin 文件大小:0,256字节";
        // The last byte of 1001 belongs to no word.
        auto odd = ValidImage(1000);
        // The extra byte makes 1001 bytes, that is 250 whole words and one byte over. It is left
        // out of the sum, so its value 0x5A needs no correction.
        odd.push_back(0x5A);
        PutLe32(odd, 4, 1001);
        // The length field went from 1000 to 1001, which adds 1 to the sum; taking 1 off here
        // balances it again.
        PutLe32(odd, 8, GetLe32(odd, 8) - 1);
        QTest::newRow("1001 bytes") << ToBytes(odd) << "更新程序文件:app.bin 文件大小:1,001字节";
    }

    void acceptedFiles() {
        // No instrument on the stored port: the job fails at once, which is enough here.
        QFETCH(QByteArray, bytes);
        QFETCH(QString, panel0);
        TExeDir dir;
        // The ini must be there before the windows are made. The port is a path inside the test's
        // own folder where nothing exists, so opening it fails on any machine.
        dir.Write("QX715.ini", "[COMMUNICATION]\nPORT=" + dir.File("no-such-port").toUtf8() + "\n");
        dir.Write("app.bin", bytes);
        TListPortSource ports;
        TScriptedDialogs dialogs;
        dialogs.FileAnswers = {dir.File("app.bin")};
        TWindows w(dir.Path(), ports, dialogs);
        TShowingWatcher watcher(w);
        QVERIFY(w.ShowAndActivate());
        w.frmMain->actUpdateExecute();
        QVERIFY(dialogs.Boxes.empty());
        QCOMPARE(watcher.Showings.size(), std::size_t(1));
        QCOMPARE(w.frmProgress->windowTitle(), QString("更新程序"));
        QCOMPARE(watcher.Showings[0].Final, QString("错误: 无法打开指定串口"));
        // Panel 0 is compared as the watcher noted it during the showing, because the command has
        // cleared the panel by the time it returns.
        QCOMPARE(watcher.Showings[0].Panel0, panel0);
        QCOMPARE(w.frmMain->StatusPanel(0)->text(), QString());
    }

    void dialogFilterMatchesAnyCase() {
        TExeDir dir;
        // Three spellings of the ending must pass the filter, while d.txt and e.bin.txt, where
        // .bin is not at the end, must not.
        for (const char *name : {"a.bin", "B.BIN", "c.Bin", "d.txt", "e.bin.txt"})
            dir.Write(name, "x");
        QFileDialog dialog;
        TQtDialogs::SetUpFileDialog(dialog, {"选择要下载的程序", "程序二进制文件(*.BIN)", "BIN"});
        dialog.setDirectory(dir.Path());
        dialog.show();
        // The list is looked up by the object name it has in the dialog Qt draws itself.
        auto *list = dialog.findChild<QListView *>("listView");
        QVERIFY(list);
        QStringList shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The file model fills in the background, so the lambda runs again and again, and
                // each pass has to start from an empty list.
                shown.clear();
                const QModelIndex root = list->rootIndex();
                for (int i = 0; i < list->model()->rowCount(root); ++i)
                    shown << list->model()->index(i, 0, root).data().toString();
                shown.sort();
                // Waits for at least three names, not exactly three, so a file that slipped
                // through the filter shows up in the compare below and not as a timeout.
                return shown.size() >= 3;
            }(),
            5000);
        // The sort goes by character code, which puts the capital B before the small a.
        QCOMPARE(shown, QStringList({"B.BIN", "a.bin", "c.Bin"}));
        QCOMPARE(dialog.windowTitle(), QString("选择要下载的程序"));
    }
};

QTEST_MAIN(TUpdateCommandTest)
#include "UpdateCommandTest.moc"
