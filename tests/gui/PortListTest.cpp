// The port list and baud items: first activation, reopening the list, the operator's picks.
#include "GuiSupport.h"
#include "ui/Controls.h"

#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

class TPortListTest : public QObject {
    Q_OBJECT

private slots:
    // The box lists the ports present, then the stored port when it is not among them (marked),
    // then the network link; the entry of PORT is selected, by name.
    void firstActivation_data() {
        QTest::addColumn<QByteArray>("ini"); // empty: no file
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QStringList>("entries"); // the texts of the entries after the ports
        QTest::addColumn<int>("shown");           // index of the entry shown, -1: none
        QTest::addColumn<QString>("portName");
        QTest::addColumn<int>("baudItem");
        QTest::addColumn<int>("baudRate");
        const QStringList com = {"COM1", "COM2", "COM3"};
        const QStringList tty = {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
        const QStringList net = {"TCP/IP"};
#ifdef Q_OS_WIN
        // Without PORT, COM1 whether it is listed or not.
        QTest::newRow("no port, fresh file")
            << QByteArray() << QStringList() << QStringList{"COM1（未找到）", "TCP/IP"} << 0
            << "COM1" << 3 << 57600;
        QTest::newRow("no PORT, ports listed")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=9600\n") << QStringList{"COM4", "COM6"}
            << QStringList{"COM1（未找到）", "TCP/IP"} << 2 << "COM1" << 0 << 9600;
#else
        // Without PORT, the first port listed; none when nothing is listed.
        QTest::newRow("no port, fresh file")
            << QByteArray() << QStringList() << net << -1 << "" << 3 << 57600;
        QTest::newRow("no PORT, ports listed") << QByteArray("[COMMUNICATION]\nBAUDRATE=9600\n")
                                               << tty << net << 0 << "/dev/ttyS0" << 0 << 9600;
#endif
        QTest::newRow("stored port listed") << QByteArray("[COMMUNICATION]\nPORT=COM2\n") << com
                                            << net << 1 << "COM2" << 3 << 57600;
        // The first entry becomes current as it is added, before its tool tip is set.
        QTest::newRow("stored port listed first")
            << QByteArray("[COMMUNICATION]\nPORT=/dev/ttyS0\n") << tty << net << 0 << "/dev/ttyS0"
            << 3 << 57600;
        QTest::newRow("com3 stored, COM3 listed") << QByteArray("[COMMUNICATION]\nPORT=com3\n")
                                                  << com << net << 2 << "com3" << 3 << 57600;
        QTest::newRow("TCP/IP") << QByteArray("[COMMUNICATION]\nPORT=TCP/IP\n") << com << net << 3
                                << "TCP/IP" << 3 << 57600;
        QTest::newRow("device paths")
            << QByteArray("[COMMUNICATION]\nPORT=/dev/ttyUSB0\nBAUDRATE=9600\n") << tty << net << 1
            << "/dev/ttyUSB0" << 0 << 9600;
        // A pseudo-terminal, which the system's list never holds, yet is there.
        QTest::newRow("stored pty")
            << QByteArray("[COMMUNICATION]\nPORT=/dev/pts/7\n") << tty << QStringList{"7", "TCP/IP"}
            << 3 << "/dev/pts/7" << 3 << 57600;
        // PORT is missing: COM1 on Windows, the first listed elsewhere; here both are COM1.
        QTest::newRow("4800") << QByteArray("[COMMUNICATION]\nBAUDRATE=4800\n") << com << net << 0
                              << "COM1" << -1 << 4800;
        QTest::newRow("115200") << QByteArray("[COMMUNICATION]\nBAUDRATE=115200\n") << com << net
                                << 0 << "COM1" << 4 << 115200;
        // A pulled adapter.
        QTest::newRow("stored port missing")
            << QByteArray("[COMMUNICATION]\nPORT=COM9\n") << com
            << QStringList{"COM9（未找到）", "TCP/IP"} << 3 << "COM9" << 3 << 57600;
    }

    void firstActivation() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, ports);
        QFETCH(QStringList, entries);
        QFETCH(int, shown);
        QFETCH(QString, portName);
        QFETCH(int, baudItem);
        QFETCH(int, baudRate);
        TExeDir dir;
        if (!ini.isEmpty())
            dir.Write("QX715.ini", ini);
        TListPortSource source;
        source.Names = ports;
        source.Existing = {"/dev/pts/7"};
        TScriptedDialogs dialogs;
        TWindows w(dir.Path(), source, dialogs);
        QVERIFY(w.ShowAndActivate());
        TfrmMain &m = *w.frmMain;
        QCOMPARE(m.ComboName->count(), ports.size() + entries.size());
        QCOMPARE(m.ComboName->currentIndex(), shown);
        // Entries by their last component, the path that PORT stores as the tool tip.
        for (int i = 0; i < ports.size(); ++i) {
            QCOMPARE(m.ComboName->itemText(i), ports[i].mid(ports[i].lastIndexOf('/') + 1));
            QCOMPARE(m.ComboName->itemData(i, Qt::ToolTipRole).toString(), ports[i]);
        }
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(m.ComboName->itemText(ports.size() + i), entries[i]);
        if (shown >= 0)
            QCOMPARE(m.ComboName->itemData(shown).toString().toLower(), portName.toLower());
        QCOMPARE(m.ComboName->toolTip(),
                 shown < 0 ? QString() : m.ComboName->itemData(shown, Qt::ToolTipRole).toString());
        QCOMPARE(m.PortName(), portName);
        QCOMPARE(m.radBaud->ItemIndex(), baudItem);
        QCOMPARE(m.BaudRate(), baudRate);
    }

    // Picking an entry stores its port: the stored one (marked when it is not there) without
    // its mark, "TCP/IP" the network link; each can be picked again after another.
    void pickingEachEntry_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tip");
        QTest::newRow("stored pty") << "/dev/pts/7"
                                    << "7"
                                    << "/dev/pts/7";
        QTest::newRow("stored port missing") << "/dev/ttyUSB3"
                                             << "ttyUSB3（未找到）"
                                             << "未找到端口 /dev/ttyUSB3";
    }

    void pickingEachEntry() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, tip);
        TExeDir dir;
        dir.Write("QX715.ini", "[COMMUNICATION]\nPORT=" + stored.toUtf8() + "\n");
        TListPortSource source;
        source.Names = {"/dev/ttyS0"};
        source.Existing = {"/dev/pts/7"};
        TScriptedDialogs dialogs;
        {
            TWindows w(dir.Path(), source, dialogs);
            QVERIFY(w.ShowAndActivate());
            TfrmMain &m = *w.frmMain;
            QCOMPARE(m.ComboName->currentText(), shown);
            QCOMPARE(m.ComboName->toolTip(), tip);
            const struct {
                Qt::Key Key;
                QString Shown, Port;
            } picks[] = {
                {Qt::Key_Down, "TCP/IP", "TCP/IP"},
                {Qt::Key_Up, shown, stored},
                {Qt::Key_Up, "ttyS0", "/dev/ttyS0"},
            };
            for (const auto &pick : picks) {
                QTest::keyClick(m.ComboName, pick.Key);
                QCOMPARE(m.ComboName->currentText(), pick.Shown);
                QCOMPARE(m.PortName(), pick.Port);
            }
            // The stored port is no longer PORT: the list holds the listed ports and the link.
            m.ComboName->showPopup();
            m.ComboName->hidePopup();
            QCOMPARE(m.ComboName->count(), 2);
            QTest::keyClick(m.ComboName, Qt::Key_Down);
            QCOMPARE(m.PortName(), QString("TCP/IP"));
        }
        QVERIFY(dir.Read("QX715.ini").contains("PORT=TCP/IP"));
    }

    void pickingStoresThePath() {
        TExeDir dir;
        TListPortSource source;
        source.Names = {"/dev/ttyS0", "/dev/ttyUSB0"};
        TScriptedDialogs dialogs;
        {
            TWindows w(dir.Path(), source, dialogs);
            QVERIFY(w.ShowAndActivate());
            TfrmMain &m = *w.frmMain;
            // Puts the list on a known entry, so the key press is a real change, from ttyS0 to
            // ttyUSB0, made the way an operator makes it.
            m.ComboName->setCurrentIndex(0);
            QTest::keyClick(m.ComboName, Qt::Key_Down);
            QCOMPARE(m.ComboName->currentText(), QString("ttyUSB0"));
            QCOMPARE(m.PortName(), QString("/dev/ttyUSB0"));
        }
        // The inner block has ended, so the windows are destroyed and the file is read as they
        // leave it.
        QVERIFY(dir.Read("QX715.ini").contains("PORT=/dev/ttyUSB0"));
    }

#ifndef Q_OS_WIN
    // No port stored and none listed: both commands say so once their file is good, and no
    // job starts.
    void noPortToOpen() {
        TExeDir dir;
        dir.Write("lines.bin", "data");
        TListPortSource source;
        TScriptedDialogs dialogs;
        dir.Write("image.bin", ToBytes(ValidImage(1024)));
        dialogs.FileAnswers = {dir.File("image.bin")};
        TWindows w(dir.Path(), source, dialogs);
        QVERIFY(w.ShowAndActivate());
        w.frmMain->actUpdateExecute();
        w.frmMain->Button3Click();
        // Only the update asks for a file; both commands then stop at the missing port, each with
        // a box of its own.
        QCOMPARE(dialogs.FileRequests.size(), std::size_t(1));
        QCOMPARE(dialogs.Boxes.size(), std::size_t(2));
        for (const TScriptedDialogs::TBox &box : dialogs.Boxes) {
            QCOMPARE(box.Caption, QString("食品安全检测仪"));
            QVERIFY2(box.Text.contains("没有找到串口"), qPrintable(box.Text));
        }
        QVERIFY(w.frmProgress->isHidden());
        QVERIFY(w.frmMain->StatusPanel(0)->text().isEmpty());
        QVERIFY(QFileInfo::exists(dir.File("lines.bin")));
        // A port plugged in later and picked from the reopened list is used.
        source.Names = {"/dev/ttyUSB0"};
        // Opening the popup reads the port source again. The list was empty before, so no entry is
        // selected after the refill, and the Down key moves to the first one.
        w.frmMain->ComboName->showPopup();
        w.frmMain->ComboName->hidePopup();
        QTest::keyClick(w.frmMain->ComboName, Qt::Key_Down);
        QCOMPARE(w.frmMain->PortName(), QString("/dev/ttyUSB0"));
    }
#endif

    void laterActivationsChangeNothing() {
        TExeDir dir;
        TListPortSource source;
        source.Names = {"COM1", "COM2"};
        TScriptedDialogs dialogs;
        TWindows w(dir.Path(), source, dialogs);
        QVERIFY(w.ShowAndActivate());
        w.frmMain->ComboName->setCurrentIndex(0);
        source.Names = {"COM5"};
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w.frmMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.frmMain.get()));
        QCOMPARE(w.frmMain->ComboName->count(), 3);
        QCOMPARE(w.frmMain->ComboName->currentText(), QString("COM1"));
    }

    void reopeningTheList() {
        TExeDir dir;
        dir.Write("QX715.ini", "[COMMUNICATION]\nPORT=COM2\n");
        TListPortSource source;
        source.Names = {"COM1", "COM2", "COM3"};
        TScriptedDialogs dialogs;
        TWindows w(dir.Path(), source, dialogs);
        QVERIFY(w.ShowAndActivate());
        TDropDownList *combo = w.frmMain->ComboName;
        // The stored port stays selected by name, marked while it is away, and the box's tool
        // tip follows it, also when it comes back at the place it was shown.
        const struct {
            QStringList Names;
            int Count, Shown;
            QString Text, Tip;
        } reopens[] = {
            {{"COM1", "COM3"}, 4, 2, "COM2（未找到）", "未找到端口 COM2"},
            {{"COM0", "COM1", "COM2", "COM3"}, 5, 2, "COM2", "COM2"},
            {{}, 2, 0, "COM2（未找到）", "未找到端口 COM2"},
            {{"COM2", "COM3"}, 3, 0, "COM2", "COM2"},
        };
        for (const auto &reopen : reopens) {
            source.Names = reopen.Names;
            combo->showPopup();
            combo->hidePopup();
            QCOMPARE(combo->count(), reopen.Count);
            QCOMPARE(combo->currentIndex(), reopen.Shown);
            QCOMPARE(combo->currentText(), reopen.Text);
            QCOMPARE(combo->toolTip(), reopen.Tip);
        }
        // None of that was the operator's pick.
        QCOMPARE(w.frmMain->PortName(), QString("COM2"));
    }

    void operatorPicks() {
        TExeDir dir;
        dir.Write("QX715.ini", "[COMMUNICATION]\nPORT=TCP/IP\nBAUDRATE=4800\n");
        TListPortSource source;
        source.Names = {"COM1", "COM2", "COM3"};
        TScriptedDialogs dialogs;
        {
            TWindows w(dir.Path(), source, dialogs);
            QVERIFY(w.ShowAndActivate());
            TfrmMain &m = *w.frmMain;
            QCOMPARE(m.ComboName->currentText(), QString("TCP/IP"));
            QTest::keyClick(m.ComboName, Qt::Key_Up);
            QTest::keyClick(m.ComboName, Qt::Key_Up);
            QCOMPARE(m.PortName(), QString("COM2"));
            QTest::mouseClick(m.radBaud->Button(4), Qt::LeftButton);
            QCOMPARE(m.BaudRate(), 115200);
        }
        QCOMPARE(dir.Read("QX715.ini"),
                 "[COMMUNICATION]\nPORT=COM2" + INI_EOL + "BAUDRATE=115200" + INI_EOL);
    }
};

QTEST_MAIN(TPortListTest)
#include "PortListTest.moc"
