// The port list and baud items: first activation, reopening the list, the operator's picks.
#include "Controls.h"
#include "GuiSupport.h"

#include <QRadioButton>
#include <QTest>

class TPortListTest : public QObject {
    Q_OBJECT

private slots:
    void firstActivation_data() {
        QTest::addColumn<QByteArray>("ini"); // empty: no file
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("portName");
        QTest::addColumn<int>("baudItem");
        QTest::addColumn<int>("baudRate");
        const QStringList com = {"COM1", "COM2", "COM3"};
        QTest::newRow("no port, fresh file") << QByteArray() << QStringList() << ""
                                             << "COM1" << 3 << 57600;
        QTest::newRow("stored port listed")
            << QByteArray("[COMMUNICATION]\nPORT=COM2\n") << com << "COM2"
            << "COM2" << 3 << 57600;
        QTest::newRow("com3 stored, COM3 listed")
            << QByteArray("[COMMUNICATION]\nPORT=com3\n") << com << "COM3"
            << "com3" << 3 << 57600;
        QTest::newRow("TCP/IP") << QByteArray("[COMMUNICATION]\nPORT=TCP/IP\n") << com << "COM3"
                                << "TCP/IP" << 3 << 57600;
        QTest::newRow("device paths")
            << QByteArray("[COMMUNICATION]\nPORT=/dev/ttyUSB0\nBAUDRATE=9600\n")
            << QStringList{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"} << "/dev/ttyUSB0"
            << "/dev/ttyUSB0" << 0 << 9600;
        // PORT is missing, so COM1, which is listed.
        QTest::newRow("4800") << QByteArray("[COMMUNICATION]\nBAUDRATE=4800\n") << com << "COM1"
                              << "COM1" << -1 << 4800;
        QTest::newRow("115200") << QByteArray("[COMMUNICATION]\nBAUDRATE=115200\n") << com << "COM1"
                                << "COM1" << 4 << 115200;
        QTest::newRow("stored port not listed")
            << QByteArray("[COMMUNICATION]\nPORT=COM9\n") << com << "COM3"
            << "COM9" << 3 << 57600;
    }

    void firstActivation() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, ports);
        QFETCH(QString, shown);
        QFETCH(QString, portName);
        QFETCH(int, baudItem);
        QFETCH(int, baudRate);
        TExeDir dir;
        if (!ini.isEmpty())
            dir.Write("QX715.ini", ini);
        TListPortSource source;
        source.Names = ports;
        TScriptedDialogs dialogs;
        TWindows w(dir.Path(), source, dialogs);
        QVERIFY(w.ShowAndActivate());
        TfrmMain &m = *w.frmMain;
        QCOMPARE(m.ComboName->count(), ports.size());
        QCOMPARE(m.ComboName->currentText(), shown);
        QCOMPARE(m.ComboName->currentIndex(), shown.isEmpty() ? -1 : ports.indexOf(shown));
        QCOMPARE(m.PortName(), portName);
        QCOMPARE(m.radBaud->ItemIndex(), baudItem);
        QCOMPARE(m.BaudRate(), baudRate);
    }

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
        QCOMPARE(w.frmMain->ComboName->count(), 2);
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
        auto reopen = [&](const QStringList &names) {
            source.Names = names;
            combo->showPopup();
            combo->hidePopup();
            return combo->currentText();
        };
        // The same position is selected again, whatever port now sits there.
        QCOMPARE(reopen({"COM1", "COM3"}), QString("COM3"));
        QCOMPARE(reopen({"COM0", "COM1", "COM3"}), QString("COM1"));
        QCOMPARE(reopen({"COM1"}), QString());
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(reopen({"COM1", "COM2"}), QString());
        QCOMPARE(reopen({}), QString());
        QCOMPARE(combo->count(), 0);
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
            QCOMPARE(m.ComboName->currentText(), QString("COM3"));
            QTest::keyClick(m.ComboName, Qt::Key_Up);
            QCOMPARE(m.PortName(), QString("COM2"));
            QTest::mouseClick(m.radBaud->Button(4), Qt::LeftButton);
            QCOMPARE(m.BaudRate(), 115200);
        }
        QCOMPARE(dir.Read("QX715.ini"),
                 QByteArray("[COMMUNICATION]\nPORT=COM2\nBAUDRATE=115200\n"));
    }

    void comNamesOnly() {
        QCOMPARE(KeepComNames({"COM1", "com5", "CNCA0", "COM", "CO", "", "Com12"}),
                 QStringList({"COM1", "com5", "COM", "Com12"}));
    }
};

QTEST_MAIN(TPortListTest)
#include "PortListTest.moc"
