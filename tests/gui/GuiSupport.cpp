// Shared pieces of the window tests.
#include "GuiSupport.h"

#include "link/protocol/ProgramImage.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Stands in for the operator while the real windows run. Dialog calls are recorded and file
// requests answered from a queue, and a 5 ms timer follows the progress window: its show event
// opens a record, label changes go to the latest record, and once there is an outcome the timer
// copies the final texts and clicks the button. That click lets the waiting command return, so a
// watcher has to exist before a job starts.
void TScriptedDialogs::ErrorBox(QWidget *, const QString &caption, const QString &text) {
    Boxes.push_back({caption, text});
}

bool TScriptedDialogs::OpenFile(QWidget *, const TOpenDialogSetup &setup, QString &fileName) {
    FileRequests.push_back(setup);
    if (FileAnswers.isEmpty())
        return false;
    fileName = FileAnswers.takeFirst();
    return true;
}

TExeDir::TExeDir() {
    FDir.setAutoRemove(true);
}

void TExeDir::Write(const QString &name, const QByteArray &bytes) const {
    QFile file(File(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(File(name)));
}

QByteArray TExeDir::Read(const QString &name) const {
    QFile file(File(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TWindows::TWindows(const QString &exeDir, TPortSource &ports, TDialogs &dialogs)
    : frmMain(std::make_unique<TfrmMain>(exeDir, ports, dialogs)),
      frmProgress(&frmMain->ProgressWindow()) {}

TWindows::~TWindows() = default;

bool TWindows::ShowAndActivate() {
    frmMain->show();
    frmMain->activateWindow();
    return QTest::qWaitForWindowActive(frmMain.get());
}

TShowingWatcher::TShowingWatcher(TWindows &windows, int limitMs)
    : FWindows(windows), FLimitMs(limitMs) {
    windows.frmProgress->installEventFilter(this);
    connect(windows.frmProgress, &TfrmProgress::Label1Changed, this, [this](const QString &text) {
        if (!Showings.empty())
            Showings.back().Labels << text;
    });
    connect(&FTimer, &QTimer::timeout, this, &TShowingWatcher::Tick);
    FTimer.start(5);
}

bool TShowingWatcher::eventFilter(QObject *watched, QEvent *event) {
    // Filters see the show event before the window's own handler resets it.
    if (watched == FWindows.frmProgress && event->type() == QEvent::Show) {
        Showings.push_back({});
        FShownFor.start();
    }
    return false;
}

void TShowingWatcher::Tick() {
    TfrmProgress *w = FWindows.frmProgress;
    if (!w->isVisible() || Showings.empty())
        return;
    // Closing the window lets the command return, so a job that hangs ends in a record marked
    // TimedOut and not in a test that never finishes.
    if (FShownFor.elapsed() > FLimitMs) {
        Showings.back().TimedOut = true;
        w->close();
        return;
    }
    if (OnTick)
        OnTick();
    // Visibility is tested again because OnTick may have closed the window. The texts are copied
    // before the click, since panel 0 is already empty when the command returns.
    if (AutoConfirm && w->isVisible() && w->Button1ModalResult() != mrNone) {
        Showings.back().Final = w->Label1->text();
        Showings.back().Panel0 = FWindows.frmMain->StatusPanel(0)->text();
        w->Button1->click();
    }
}

std::vector<std::uint8_t> ValidImage(std::uint32_t size, std::uint32_t seed) {
    return qx715::MakeProgramImage(size, seed);
}

QByteArray ToBytes(const std::vector<std::uint8_t> &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}
