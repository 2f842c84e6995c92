// Whole jobs through the windows against the simulated instrument on a pseudo-terminal (and
// once over UDP): completion, every failure text, cancel, and a close request followed at
// once by the next command.
#include "GuiSupport.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"
#include "sim/UdpSim.h"
#include "ui/Controls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using qx715::sim::TSimFaultKind;

namespace {

// Seven steps a byte repeat after 256 bytes, so i / 256 shifts each further run of 256 by one:
// offset 0 gives 0, offset 256 gives 1793 & 0xFF = 1. Swapped or repeated blocks of that size
// therefore show up in a comparison. The whole pattern starts over after 65536 bytes.
QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

QByteArray Bytes(const std::vector<std::uint8_t> &v) {
    return ToBytes(v);
}

// A UDP port on the loopback that nobody listens on (it was free a moment ago).
int ClosedUdpPort() {
    // The port stays 0 in the address, so bind() lets the system pick a free one and getsockname()
    // reads it back. Closing the socket leaves that port without a listener, which is what the
    // refused row needs.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname() takes the buffer size in this variable and writes the address size back, so it
    // must be set before the call.
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // Still 0 when bind() or getsockname() failed; the caller checks for a value above 0 before it
    // uses the port.
    return port;
}

// The rate the first rate change asked the instrument for; -1 without one.
std::int64_t RequestedRate(const qx715::sim::TSimDevice &dev) {
    // Requests are searched in the order they are stored, and the first rate change wins. The rate
    // travels in the request's Address field; it is read as a signed 32-bit value and then
    // widened, so callers compare with std::int64_t.
    for (const auto &request : dev.Requests())
        if (request.Command == qx715::CMD_SET_BAUD)
            return static_cast<std::int32_t>(request.Address);
    return -1;
}

} // namespace

// Each test runs a real job between the windows and one simulated instrument. A test first sets up
// faults, files and dialog answers, then starts the windows, clicks a command and reads what the
// watcher, the dialogs and the instrument recorded. The members are rebuilt by init() for every
// test and every data row, so no request, box or showing carries over.
class TEndToEndTest : public QObject {
    Q_OBJECT
    std::unique_ptr<qx715::sim::TSimDevice> Dev;
    // Serves *Dev, so it must be destroyed before Dev.
    std::unique_ptr<qx715::sim::TPtySim> Pty;
    // Holds the INI, the input files and debug.log of one test; the windows get its path as their
    // program folder.
    std::unique_ptr<TExeDir> Dir;
    TListPortSource Ports;
    TScriptedDialogs Dialogs;
    // Made by Start() or by the network tests themselves, because the INI has to be in the folder
    // first. It takes Ports and Dialogs by reference.
    std::unique_ptr<TWindows> W;
    // Watches the windows in W and confirms finished showings. Without it nobody would press the
    // button and a job's click would not come back.
    std::unique_ptr<TShowingWatcher> Watch;

    // Writes a serial configuration and shows the windows. An empty portLine stands for the
    // simulator's pseudo-terminal, so only tests that want another port pass one. Files, faults
    // and simulator options belong before this call or at least before the click.
    void Start(const QByteArray &portLine = QByteArray(),
               const QByteArray &baudLine = QByteArray("115200")) {
        Dir->Write("QX715.ini",
                   "[COMMUNICATION]\nPORT=" +
                       (portLine.isEmpty() ? QByteArray(Pty->Path().c_str()) : portLine) +
                       "\nBAUDRATE=" + baudLine + "\n");
        // The INI is complete by now, so the windows find these settings whenever they read them.
        W = std::make_unique<TWindows>(Dir->Path(), Ports, Dialogs);
        Watch = std::make_unique<TShowingWatcher>(*W);
        QVERIFY(W->ShowAndActivate());
    }

private slots:
    // Qt Test calls this before each test function and each row of its data. The fresh simulator
    // makes checks such as "no requests at all" meaningful. The port list holds only a name other
    // than the pseudo-terminal's; the jobs get there through PORT in the INI.
    void init() {
        Dev = std::make_unique<qx715::sim::TSimDevice>();
        Pty = std::make_unique<qx715::sim::TPtySim>(*Dev);
        Dir = std::make_unique<TExeDir>();
        Ports.Names = {"/dev/ttyS0"};
        Dialogs = {};
    }

    // Runs after a failed test too. The order follows the references: the watcher refers to the
    // windows and the pseudo-terminal to the instrument, so each user goes before what it uses.
    // The folder goes last and is still there while the windows are destroyed.
    void cleanup() {
        Watch.reset();
        W.reset();
        Pty.reset();
        Dev.reset();
        Dir.reset();
    }

    void updateCompletes() {
        const auto image = ValidImage(20000, 7);
        Dir->Write("app.bin", Bytes(image));
        // The scripted dialog takes its answer from this list, and an empty list counts as cancel,
        // so the name must be there before the click.
        Dialogs.FileAnswers = {Dir->File("app.bin")};
        Start();
        // The click returns only when the showing is over: the watcher has seen the outcome and
        // pressed the confirm button. That is why the results can be read on the next lines
        // without waiting.
        QTest::mouseClick(W->frmMain->Button1, Qt::LeftButton);
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        const auto &s = Watch->Showings[0];
        QVERIFY(!s.TimedOut);
        // value(0) gives an empty string when no label was recorded, so the test then fails in the
        // comparison instead of reading past the list.
        QCOMPARE(s.Labels.value(0), QString("通讯中..."));
        // Passes when at least one label with a progress text was seen between the opening text
        // and the final one; the number of steps is left open.
        QCOMPARE(s.Labels.filter("完成：").value(0).isEmpty(), false);
        QCOMPARE(s.Final, QString("已完成"));
        // Taken at the moment of confirming. The window's own panel 0 is empty again afterwards,
        // so the text can only be checked in the record.
        QCOMPARE(s.Panel0, QString("更新程序文件:app.bin 文件大小:20,000字节"));
        QCOMPARE(W->frmProgress->windowTitle(), QString("更新程序"));
        QCOMPARE(W->frmMain->StatusPanel(0)->text(), QString());
        QVERIFY(Dev->ProgramEnded());
        // Only the first 20000 bytes, the image's length, are compared; what the program memory
        // holds beyond them is not checked here.
        QCOMPARE(Bytes(Dev->ProgramMemory()).left(20000), Bytes(image));
        QVERIFY(QFile::exists(Dir->File("debug.log")));
        // The window took the end, so the worker parks without waiting for the next start.
        QTRY_VERIFY_WITH_TIMEOUT(!W->frmMain->EngineBusy(), 3000);
    }

    // The data area must equal the file in length as well as content. The file is removed after
    // success only; failures() and the cancel test check that it stays otherwise.
    void downloadCompletesAndRemovesTheFile() {
        const QByteArray lines = Pattern(3000);
        Dir->Write("lines.bin", lines);
        Start();
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        const auto &s = Watch->Showings[0];
        QCOMPARE(s.Final, QString("已完成"));
        QCOMPARE(W->frmProgress->windowTitle(), QString("下载项目曲线数据"));
        QCOMPARE(Bytes(Dev->DataArea()), lines);
        QVERIFY(!QFile::exists(Dir->File("lines.bin")));
        // Panel 1 keeps the engine's text after the job.
        QCOMPARE(W->frmMain->StatusPanel(1)->text(), QString("DOWNLOAD 下载项目曲线数据"));
    }

    // The missing file is noticed before a job exists: one box, no showing of the progress window,
    // and not one request at the instrument.
    void missingLinesFileStartsNoJob() {
        Start();
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QVERIFY(Watch->Showings.empty());
        QCOMPARE(Dialogs.Boxes.size(), std::size_t(1));
        QCOMPARE(Dialogs.Boxes[0].Caption, QString("食品安全检测仪"));
        QCOMPARE(Dialogs.Boxes[0].Text, QString("未找到项目曲线数据文件lines.bin"));
        QCOMPARE(Dev->Requests().size(), std::size_t(0));
    }

    // Each row names the button to press, the obstacle to set up and the exact final label. The
    // labels differ in their colon (full width or plain) and in the space after it. They are
    // compared character by character, so these differences are part of the expectation.
    void failures_data() {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("label");
        QTest::newRow("-2 device silent") << "download"
                                          << "silent test"
                                          << "错误：通讯错误";
        // The device test is answered here and the silence comes only in the data writes, yet the
        // operator reads the same text as for a silent device.
        QTest::newRow("-2 during the blocks") << "download"
                                              << "silent data"
                                              << "错误：通讯错误";
        QTest::newRow("-3 no programming mode") << "update"
                                                << "silent isp"
                                                << "错误: 无法下载";
        QTest::newRow("-4 unknown device") << "update"
                                           << "wrong tag"
                                           << "错误: 无法识别的设备";
        QTest::newRow("-5 no port") << "download"
                                    << "no port"
                                    << "错误: 无法打开指定串口";
        // This end has no code of its own, so the label carries the error text with the file name.
        QTest::newRow("uncoded, error text") << "download"
                                             << "huge file"
                                             << "错误:无法读取文件lines.bin";
    }

    void failures() {
        QFETCH(QString, job);
        QFETCH(QString, setup);
        QFETCH(QString, label);
        // Stays empty except for the "no port" row, and Start() then falls back to the
        // pseudo-terminal.
        QByteArray port;
        if (setup == "silent test")
            Dev->AddFault({TSimFaultKind::NoAnswer, qx715::CMD_TEST_DEVICE, 0, -1, 0});
        else if (setup == "silent data")
            Dev->AddFault({TSimFaultKind::NoAnswer, qx715::CMD_WRITE_DATA, 3, -1, 0});
        else if (setup == "silent isp")
            Dev->AddFault({TSimFaultKind::NoAnswer, qx715::CMD_ISP_CONTROL, 0, -1, 0});
        else if (setup == "wrong tag")
            Dev->AddFault({TSimFaultKind::WrongTag, qx715::CMD_TEST_DEVICE, 0, -1, 0});
        else if (setup == "no port")
            port = Dir->File("no-such-port").toUtf8();
        // Both inputs exist in every row, so a job can only fail for the obstacle of its row and
        // not for a missing file.
        Dir->Write("app.bin", Bytes(ValidImage(4096)));
        Dir->Write("lines.bin", Pattern(4096));
        // Grows the 4096 byte file to 5 * 2^30 = 5368709120 bytes, more than 32 bits can count;
        // the qint64 keeps the shift itself from overflowing. ReadWrite opens the file without
        // emptying it, and the new part is meant to take no disk space. Where the file system
        // refuses, the row is skipped.
        if (setup == "huge file") {
            QFile huge(Dir->File("lines.bin"));
            if (!huge.open(QIODevice::ReadWrite) || !huge.resize(qint64(5) << 30))
                QSKIP("no sparse file of 5 GiB here");
        }
        Dialogs.FileAnswers = {Dir->File("app.bin")};
        Start(port);
        if (job == "update")
            QTest::mouseClick(W->frmMain->Button1, Qt::LeftButton);
        else
            QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        const auto &s = Watch->Showings[0];
        QVERIFY(!s.TimedOut);
        QCOMPARE(s.Final, label);
        // A failed download keeps the operator's data.
        QVERIFY(QFile::exists(Dir->File("lines.bin")));
        QCOMPARE(W->frmMain->StatusPanel(0)->text(), QString());
    }

    // Each row pairs the text stored in the INI with the number the message must show. The hex row
    // proves the text is parsed before it is judged: 0x124B = 4096 + 512 + 64 + 11 = 4683, still
    // below 4800.
    void storedRateThatCannotWork_data() {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QByteArray>("baud");
        QTest::addColumn<int>("rate");
        QTest::newRow("update, -5") << "update" << QByteArray("-5") << -5;
        QTest::newRow("download, 0") << "download" << QByteArray("0") << 0;
        QTest::newRow("update, 2400") << "update" << QByteArray("2400") << 2400;
        QTest::newRow("download, 4683 in hex") << "download" << QByteArray("0x124B") << 4683;
    }

    void storedRateThatCannotWork() {
        // Refused before the file dialog and before the port opens: nothing reaches the line.
        QFETCH(QString, job);
        QFETCH(QByteArray, baud);
        QFETCH(int, rate);
        Dir->Write("app.bin", Bytes(ValidImage(4096)));
        Dir->Write("lines.bin", Pattern(1000));
        Dialogs.FileAnswers = {Dir->File("app.bin")};
        Start(QByteArray(Pty->Path().c_str()), baud);
        QTest::mouseClick(job == "update" ? W->frmMain->Button1 : W->frmMain->Button3,
                          Qt::LeftButton);
        QVERIFY(Watch->Showings.empty());
        // The dialog was never asked, so its one scripted answer is still unused and serves the
        // second attempt below.
        QVERIFY(Dialogs.FileRequests.empty());
        QCOMPARE(Dialogs.Boxes.size(), std::size_t(1));
        QCOMPARE(Dialogs.Boxes[0].Caption, QString("食品安全检测仪"));
        QCOMPARE(Dialogs.Boxes[0].Text,
                 QString("波特率%1无法用于通讯。\n请选择波特率（最低4800）。").arg(rate));
        QCOMPARE(Dev->Requests().size(), std::size_t(0));
        QVERIFY(QFile::exists(Dir->File("lines.bin")));
        // Once the operator picks a rate, the same command runs.
        W->frmMain->radBaud->Button(3)->click();
        // Only this second click opens the progress window, hence one showing in total. Button(3)
        // is the 57600 item, and that rate must be the one the instrument was asked for.
        QTest::mouseClick(job == "update" ? W->frmMain->Button1 : W->frmMain->Button3,
                          Qt::LeftButton);
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        QCOMPARE(Watch->Showings[0].Final, QString("已完成"));
        QCOMPARE(RequestedRate(*Dev), std::int64_t(57600));
    }

    // A rate the serial layer has no speed for is refused the same way, before anything opens.
    void storedRateNoPortCanBeSetTo() {
        Dir->Write("lines.bin", Pattern(1000));
        // 12345 is above the lowest rate of 4800, so it passes that limit and meets the other
        // refusal, whose message names the serial port as the reason.
        Start(QByteArray(Pty->Path().c_str()), "12345");
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QVERIFY(Watch->Showings.empty());
        QCOMPARE(Dialogs.Boxes.size(), std::size_t(1));
        QCOMPARE(Dialogs.Boxes[0].Text,
                 QString("波特率12345无法用于通讯：串口不支持该波特率。\n请选择波特率。"));
        QCOMPARE(Dev->Requests().size(), std::size_t(0));
    }

    void storedRatesThatWorkAreUsed_data() {
        QTest::addColumn<QByteArray>("baud");
        QTest::addColumn<int>("rate");
        // No item is checked for these, yet the job asks for them.
        QTest::newRow("4800, the lowest standard rate") << QByteArray("4800") << 4800;
        QTest::newRow("230400, a standard rate not offered") << QByteArray("230400") << 230400;
    }

    void storedRatesThatWorkAreUsed() {
        QFETCH(QByteArray, baud);
        QFETCH(int, rate);
        Dir->Write("lines.bin", Pattern(300));
        Start(QByteArray(Pty->Path().c_str()), baud);
        // The INI rate matches none of the five items, so none is checked. The job must still use
        // the stored value and not fall back to an item.
        QCOMPARE(W->frmMain->radBaud->ItemIndex(), -1);
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QVERIFY(Dialogs.Boxes.empty());
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        QCOMPARE(Watch->Showings[0].Final, QString("已完成"));
        QCOMPARE(RequestedRate(*Dev), std::int64_t(rate));
        QCOMPARE(Bytes(Dev->DataArea()), Pattern(300));
    }

    // The INI is written here and not by Start(), which knows only PORT and BAUDRATE. Both
    // simulators serve the same Dev, so the data area shows what arrived over UDP.
    void networkModeIgnoresTheStoredRate() {
        // UDP has no rate: a stored one that no serial line could use does not stop the job.
        qx715::sim::TUdpSim udp(*Dev);
        Dir->Write("lines.bin", Pattern(500));
        Dir->Write("QX715.ini", "[COMMUNICATION]\nPORT=TCP/IP\nBAUDRATE=-5\nNETHOST=127.0.0.1\n"
                                "NETPORT=" +
                                    QByteArray::number(udp.Port()) + "\n");
        W = std::make_unique<TWindows>(Dir->Path(), Ports, Dialogs);
        Watch = std::make_unique<TShowingWatcher>(*W);
        QVERIFY(W->ShowAndActivate());
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QVERIFY(Dialogs.Boxes.empty());
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        QCOMPARE(Watch->Showings[0].Final, QString("已完成"));
        QCOMPARE(Bytes(Dev->DataArea()), Pattern(500));
    }

    // The peer column holds INI lines in which %1 is replaced by the port at run time, as the port
    // is known only then. The second row leaves NETHOST out, and that alone makes its link fail.
    // The cause is the beginning of the tooltip, not the whole of it.
    void networkFailures_data() {
        QTest::addColumn<QByteArray>("peer");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("cause");
        // The instrument's port is closed: the system says so, and the engine has no code.
        QTest::newRow("refused") << QByteArray("NETHOST=127.0.0.1\nNETPORT=%1\n")
                                 << "错误:网络通讯错误"
                                 << "Socket error";
        // The link does not come up: the port-open code keeps its text.
        QTest::newRow("no host") << QByteArray("NETPORT=%1\n") << "错误: 无法打开指定串口"
                                 << "No UDP peer";
    }

    void networkFailures() {
        QFETCH(QByteArray, peer);
        QFETCH(QString, label);
        QFETCH(QString, cause);
        const int port = ClosedUdpPort();
        // 0 means no port could be found, and the rows would then test a wrong setting instead of
        // a closed port.
        QVERIFY(port > 0);
        Dir->Write("lines.bin", Pattern(500));
        Dir->Write("QX715.ini", "[COMMUNICATION]\nPORT=TCP/IP\n" +
                                    QString::fromLatin1(peer).arg(port).toLatin1());
        W = std::make_unique<TWindows>(Dir->Path(), Ports, Dialogs);
        Watch = std::make_unique<TShowingWatcher>(*W);
        QVERIFY(W->ShowAndActivate());
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        QCOMPARE(Watch->Showings[0].Final, label);
        // The engine's own words stay at hand for the service engineer.
        QVERIFY2(W->frmProgress->Label1->toolTip().startsWith(cause),
                 qPrintable(W->frmProgress->Label1->toolTip()));
    }

    void cancelThroughTheButton() {
        Dev->SetOptions({false, true}); // paced: 64 KiB take seconds at 115200 baud
        Dir->Write("lines.bin", Pattern(64 * 1024));
        Start();
        bool pressed = false;
        QString buttonAfterPress;
        QElapsedTimer sincePress;
        qint64 endedAfter = -1;
        // Works in two steps over many ticks. The first tick that sees a progress label presses
        // the button, so the transfer is surely under way. Later ticks wait for the modal result
        // to leave mrNone and note the time once; endedAfter < 0 keeps the first reading. The
        // final text "已完成" does not begin with "完成：", so a finished job is not mistaken for a
        // running one.
        Watch->OnTick = [&] {
            TfrmProgress *p = W->frmProgress;
            if (!pressed && p->Label1->text().startsWith("完成：")) {
                // Set before the click, so a tick that comes in during the click cannot press a
                // second time.
                pressed = true;
                QTest::mouseClick(p->Button1, Qt::LeftButton);
                // Read straight after the press: the button keeps its cancel caption until the job
                // has really ended.
                buttonAfterPress = p->Button1->text();
                sincePress.start();
            }
            if (pressed && endedAfter < 0 && p->Button1ModalResult() != mrNone)
                endedAfter = sincePress.elapsed();
        };
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        const auto &s = Watch->Showings[0];
        QVERIFY(pressed);
        QCOMPARE(buttonAfterPress, QString("取消"));
        QCOMPARE(s.Final, QString("用户取消了操作"));
        // Within about one response wait.
        QVERIFY2(endedAfter >= 0 && endedAfter < 1500, qPrintable(QString::number(endedAfter)));
        // Fewer than 65536 bytes arrived, so the cancel stopped the transfer itself and not just
        // the display.
        QVERIFY(Dev->DataArea().size() < 64 * 1024);
        QVERIFY(QFile::exists(Dir->File("lines.bin")));
    }

    void closeRequestThenNextCommandAtOnce() {
        // Pacing keeps the first job busy long enough for the close request to come in the middle
        // of it.
        Dev->SetOptions({false, true});
        const QByteArray lines = Pattern(16 * 1024);
        Dir->Write("lines.bin", lines);
        Start();
        // The size check limits the closing to the first showing; without it the second one would
        // be closed as well and never reach its outcome.
        Watch->OnTick = [&] {
            if (Watch->Showings.size() == 1 && W->frmProgress->Label1->text().startsWith("完成："))
                W->frmProgress->close();
        };
        // The handler is called directly, not through a mouse event, so nothing of the test's own
        // comes between the two commands.
        W->frmMain->Button3Click();
        // The window closed while the job was still running: its outcome is unknown, so the
        // file stays, and the next command follows without a pause for events.
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        // Final is filled when the confirm button is pressed, and this showing was closed before
        // that.
        QVERIFY(Watch->Showings[0].Final.isEmpty());
        QVERIFY(QFile::exists(Dir->File("lines.bin")));
        W->frmMain->Button3Click();
        QCOMPARE(Watch->Showings.size(), std::size_t(2));
        const auto &second = Watch->Showings[1];
        QCOMPARE(second.Labels.value(0), QString("通讯中..."));
        // Any other text, such as a cancel or error message left over from the first job, would
        // mean that its end was shown in the second job's window.
        for (const QString &text : second.Labels)
            QVERIFY2(text == "通讯中..." || text == "已完成" || text.startsWith("完成："),
                     qPrintable(text));
        QCOMPARE(second.Final, QString("已完成"));
        QCOMPARE(Bytes(Dev->DataArea()), lines);
        QVERIFY(!QFile::exists(Dir->File("lines.bin")));
    }

    void traceThatCannotBeSavedIsShown() {
        // A folder of that name cannot be opened as a file for writing, so saving the trace fails
        // on any system and for any user. The job itself must still succeed; only panel 1 reports
        // the trouble.
        QVERIFY(QDir(Dir->Path()).mkdir("debug.log"));
        Dir->Write("lines.bin", Pattern(1000));
        Start();
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        QCOMPARE(Watch->Showings[0].Final, QString("已完成"));
        QCOMPARE(W->frmMain->StatusPanel(1)->text(), QString("无法保存debug.log"));
        QVERIFY(W->frmMain->StatusPanel(1)->toolTip().contains("debug.log"));
    }

    void networkModeUsesTheStoredPeer() {
        qx715::sim::TUdpSim udp(*Dev);
        Dir->Write("lines.bin", Pattern(2000));
        Dir->Write("QX715.ini", "[COMMUNICATION]\nPORT=TCP/IP\nNETHOST=127.0.0.1\nNETPORT=" +
                                    QByteArray::number(udp.Port()) + "\n");
        W = std::make_unique<TWindows>(Dir->Path(), Ports, Dialogs);
        Watch = std::make_unique<TShowingWatcher>(*W);
        QVERIFY(W->ShowAndActivate());
        // The list shows the network link the job goes through.
        QCOMPARE(W->frmMain->ComboName->currentText(), QString("TCP/IP"));
        QTest::mouseClick(W->frmMain->Button3, Qt::LeftButton);
        QCOMPARE(Watch->Showings.size(), std::size_t(1));
        QCOMPARE(Watch->Showings[0].Final, QString("已完成"));
        QCOMPARE(Bytes(Dev->DataArea()), Pattern(2000));
        // Destroys the windows now, so the INI is read as they leave it behind. The reset in
        // cleanup() then meets an empty pointer and does nothing.
        W.reset();
        QVERIFY(Dir->Read("QX715.ini").contains("NETPORT=" + QByteArray::number(udp.Port())));
    }
};

// Supplies main() with the application object and runs the private slots as tests. The .moc file
// has to be included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TEndToEndTest)
#include "EndToEndTest.moc"
