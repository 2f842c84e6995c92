// QX715.ini: reading with its defaults, writing that leaves the rest of the file alone, and
// the window's start and end around it.
#include "GuiSupport.h"
#include "SettingsFile.h"

#include <QDir>
#include <QTest>

class TSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void read_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("netHost");
        QTest::addColumn<int>("netPort");
        QTest::newRow("no file") << QByteArray() << "COM1" << 57600 << "" << 0;
        QTest::newRow("other section only")
            << QByteArray("[OTHER]\nPORT=COM9\nBAUDRATE=9600\n") << "COM1" << 57600 << "" << 0;
        QTest::newRow("both") << QByteArray("[COMMUNICATION]\r\nPORT=COM3\r\nBAUDRATE=19200\r\n")
                              << "COM3" << 19200 << "" << 0;
        QTest::newRow("lower-case names")
            << QByteArray("[communication]\nport=com3\nbaudrate=38400\n") << "com3" << 38400 << ""
            << 0;
        QTest::newRow("baud missing")
            << QByteArray("[COMMUNICATION]\nPORT=COM2\n") << "COM2" << 57600 << "" << 0;
        QTest::newRow("baud 4800")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=4800\n") << "COM1" << 4800 << "" << 0;
        QTest::newRow("baud no number")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=fast\n") << "COM1" << 57600 << "" << 0;
        QTest::newRow("baud trailing junk")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=9600bd\n") << "COM1" << 57600 << "" << 0;
        QTest::newRow("baud empty")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=\n") << "COM1" << 57600 << "" << 0;
        QTest::newRow("baud with sign")
            << QByteArray("[COMMUNICATION]\nBAUDRATE=+9600\n") << "COM1" << 9600 << "" << 0;
        QTest::newRow("baud 0x") << QByteArray("[COMMUNICATION]\nBAUDRATE=0x1C200\n") << "COM1"
                                 << 115200 << "" << 0;
        QTest::newRow("baud $") << QByteArray("[COMMUNICATION]\nBAUDRATE=$E100\n") << "COM1"
                                << 57600 << "" << 0;
        QTest::newRow("network") << QByteArray("[COMMUNICATION]\nPORT=TCP/IP\nNETHOST=10.0.0.7\n"
                                               "NETPORT=4001\n")
                                 << "TCP/IP" << 57600 << "10.0.0.7" << 4001;
        QTest::newRow("net port no number")
            << QByteArray("[COMMUNICATION]\nNETPORT=x\n") << "COM1" << 57600 << "" << 0;
    }

    void read() {
        QFETCH(QByteArray, content);
        QFETCH(QString, port);
        QFETCH(int, baud);
        QFETCH(QString, netHost);
        QFETCH(int, netPort);
        TExeDir dir;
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
        expected.replace("PORT = com3\r\n", "PORT=COM7\n");
        expected.replace("BAUDRATE=4800\r\n", "BAUDRATE=115200\n");
        QCOMPARE(dir.Read("QX715.ini"), expected);
        // The UDP peer is read, never written.
        const TCommSettings s = ReadCommSettings(dir.File("QX715.ini"));
        QCOMPARE(s.NetHost, QString("10.0.0.7"));
        QCOMPARE(s.NetPort, 4001);
    }

    void endWithoutChangeCreatesTheFile() {
        TExeDir dir;
        TListPortSource ports;
        TScriptedDialogs dialogs;
        { TWindows w(dir.Path(), ports, dialogs); }
        QCOMPARE(dir.Read("QX715.ini"), QByteArray("[COMMUNICATION]\nPORT=COM1\nBAUDRATE=57600\n"));
        QVERIFY(dialogs.Boxes.empty());
    }

    void endWritesStoredValuesBack() {
        // Values no control offers survive a run in which the operator picks nothing.
        TExeDir dir;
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

    void endReportsAFileThatCannotBeWritten() {
        QString folder;
        TListPortSource ports;
        TScriptedDialogs dialogs;
        {
            auto dir = std::make_unique<TExeDir>();
            folder = dir->Path();
            TWindows w(folder, ports, dialogs);
            dir.reset(); // the program's folder is gone by the end
        }
        QCOMPARE(dialogs.Boxes.size(), std::size_t(1));
        QCOMPARE(dialogs.Boxes[0].Caption, QString("食品安全检测仪"));
        QCOMPARE(dialogs.Boxes[0].Text,
                 "Unable to write to " + QDir::toNativeSeparators(folder + "QX715.ini") + ".");
    }
};

QTEST_MAIN(TSettingsTest)
#include "SettingsTest.moc"
