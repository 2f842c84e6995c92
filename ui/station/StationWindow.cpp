// The station window's controls and handlers.
#include "ui/station/StationWindow.h"

#include "ui/AppIcon.h"
#include "ui/station/StationBridge.h"
#include "ui/station/StationDialogs.h"
#include "ui/station/StationModel.h"
#include "ui/station/StationOptions.h"
#include "ui/station/StationPassword.h"
#include "ui/station/StationPaths.h"
#include "ui/station/StationSettings.h"
#include "ui/station/StationStrip.h"
#include "ui/station/StationTable.h"
#include "ui/station/StationTexts.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Drives a run through FState: idle, running, stopping, stopped, and ending before it is idle
// again. The buttons check that state, ask through FDialogs where work could be lost, and give
// orders to FBridge; the bridge's signals then report rows, counts, notes, the completed stop and
// the end. Whatever changes the state, the lock or the counts calls ShowState, which derives the
// controls and the state line from them. A changed run or a window close has to wait for the
// bridge's Finished signal.
constexpr int NOTE_LINES_KEPT = 200;

} // namespace

TfrmStation::TfrmStation(const QString &dataFolder, TPortSource &ports, TStationDialogs &dialogs,
                         const TStationStart &start, QWidget *parent)
    : QWidget(parent), FDataFolder(dataFolder), FDialogs(dialogs),
      FBridge(new TStationBridge(this)), FModel(new TStationModel(this)),
      FOpenFolder([](const QString &folder) {
          return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      }) {
    setWindowTitle(STATION_TITLE);
    setWindowIcon(AppIcon());
    Strip = new TStationStrip(ports, dialogs, this);
    CreateControls();
    Strip->SetChoice(start.Choice);
    // The second flag remembers that the lock came with the start options, because CanUnlock
    // treats that lock more strictly than one set by the button.
    FLocked = FLockedByShortcut = start.Lock;
    FPasswordSet = !ReadStationPassword(IniPath()).isEmpty();
    connect(FBridge, &TStationBridge::RowsChanged, this, &TfrmStation::BridgeRowsChanged);
    connect(FBridge, &TStationBridge::CountChanged, this, &TfrmStation::BridgeCountChanged);
    connect(FBridge, &TStationBridge::NoteAdded, this, &TfrmStation::BridgeNoteAdded);
    connect(FBridge, &TStationBridge::Stopped, this, &TfrmStation::BridgeStopped);
    connect(FBridge, &TStationBridge::Finished, this, &TfrmStation::BridgeFinished);
    ShowState();
    // An empty count fills the tally with zeros before the bridge has reported anything.
    BridgeCountChanged({});
    // The zero timer puts the start off until the event loop runs, so the constructor has returned
    // before a refusal can open a dialog on this window.
    if (start.Start)
        QTimer::singleShot(0, this, &TfrmStation::StartButtonClick);
}

TfrmStation::~TfrmStation() = default;

void TfrmStation::CreateControls() {
    StartButton = new QPushButton("开始", this);
    StopButton = new QPushButton("停止", this);
    LockButton = new QPushButton("锁定", this);
    StateLabel = new QLabel(this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(StartButton);
    buttons->addWidget(StopButton);
    buttons->addWidget(LockButton);
    buttons->addSpacing(16);
    buttons->addWidget(StateLabel, 1);

    Table = new TStationTable(this);
    Table->setModel(FModel);
    Table->setColumnWidth(TStationModel::colPort, 260);
    Table->setColumnWidth(TStationModel::colStep, 120);
    Table->setColumnWidth(TStationModel::colProgress, 140);
    Table->setColumnWidth(TStationModel::colRate, 90);
    Table->setColumnWidth(TStationModel::colRetries, 50);

    TallyLabel = new QLabel(this);
    LogHealthLabel = new QLabel(this);
    LogHealthLabel->setStyleSheet("color: #C00000; font-weight: bold;");
    auto *tally = new QHBoxLayout;
    tally->addWidget(TallyLabel);
    tally->addStretch(1);
    tally->addWidget(LogHealthLabel);

    NoteMemo = new QPlainTextEdit(this);
    NoteMemo->setReadOnly(true);
    // Beyond 200 blocks the memo drops the oldest ones, so a long run cannot make it grow without
    // end.
    NoteMemo->setMaximumBlockCount(NOTE_LINES_KEPT);
    NoteMemo->setFixedHeight(NoteMemo->fontMetrics().lineSpacing() * 3 + 12);
    NoteMemo->setPlaceholderText("提示");

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Strip);
    layout->addLayout(buttons);
    // The table alone has a stretch factor among the rows, so it gets the height the strip gives
    // up when it folds.
    layout->addWidget(Table, 1);
    layout->addLayout(tally);
    layout->addWidget(NoteMemo);
    resize(960, 720);

    connect(StartButton, &QPushButton::clicked, this, &TfrmStation::StartButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &TfrmStation::StopButtonClick);
    connect(LockButton, &QPushButton::clicked, this, &TfrmStation::LockButtonClick);
    connect(Table, &QTableView::doubleClicked, this, &TfrmStation::TableDoubleClick);
}

void TfrmStation::SetFolderOpener(std::function<bool(const QString &)> opener) {
    FOpenFolder = std::move(opener);
}

// True for a stopped run as well: it can still be resumed and has to be ended through the bridge
// before the window may close.
bool TfrmStation::Running() const {
    return FState != TRunState::rsNone;
}

// Joins the two parts as they are, so the path separator has to come from one of them.
QString TfrmStation::IniPath() const {
    return FDataFolder + STATION_INI_FILE;
}

// Starts a first run, resumes a stopped one or replaces it with a new one, depending on FState and
// on what changed since FRunKey was stored. The choice is read once, so the checks, the plan and
// the key all describe the same settings.
void TfrmStation::StartButtonClick() {
    if (FState != TRunState::rsNone && FState != TRunState::rsStopped)
        return;
    const TStationChoice choice = Strip->Choice();
    const QString problem = RelativePathProblem(choice);
    if (!problem.isEmpty()) {
        StartRefused(problem);
        return;
    }
    TStationCheck check = CheckStationChoice(choice);
    if (!check.Plan) {
        StartRefused(check.Problem);
        return;
    }
    FStartRefused = false;
    // Saved only after both checks have passed, so a refused start does not write its settings to
    // the ini.
    SaveSettings();
    // The check's Sha256 goes into the key beside the choice, so that the comparison with the last
    // run does not rest on the settings alone.
    const TStationRunKey key{choice, check.Sha256};
    if (FState == TRunState::rsNone) {
        BeginRun(std::move(check.Plan), key, rcNone);
        return;
    }
    // After 停止: the same run goes on, and nothing still attached is flashed again.
    const unsigned changes = RunChanges(FRunKey, key);
    if (changes == rcNone) {
        // The plan just checked is dropped here; the bridge carries on with the run it already
        // has.
        FBridge->Resume();
        FState = TRunState::rsRunning;
        ShowState();
        return;
    }
    // Other settings: a new run, which flashes every instrument it finds, so it asks first.
    const bool update = choice.Job == TStationJob::sjUpdate;
    if (FCount.Attached > 0 &&
        !FDialogs.Confirm(this, STATION_TITLE, NewRunQuestion(changes, update, FCount.Attached)))
        return;
    // The old run must end before the next can begin, so the checked plan is parked here.
    // BridgeFinished picks it up and passes it to BeginRun.
    FNextRun = std::make_unique<TNextRun>(TNextRun{std::move(check.Plan), key, changes});
    FState = TRunState::rsEnding;
    FBridge->End();
    ShowState();
}

// Resets what the window shows of the last run and hands the plan to the bridge. FUpdate comes
// first because the note and the state line take their wording from it, and the memo is cleared
// before the new run's note is added, or that note would be lost.
void TfrmStation::BeginRun(std::shared_ptr<TStationPlan> plan, const TStationRunKey &key,
                           unsigned changes) {
    FUpdate = key.Choice.Job == TStationJob::sjUpdate;
    FRunKey = key;
    ++FRunNumber;
    FModel->Begin(FUpdate);
    NoteMemo->clear();
    BridgeCountChanged({});
    if (changes != rcNone)
        NoteMemo->appendPlainText(NewRunNote(changes, FUpdate, FRunNumber));
    // Set before the bridge starts, so that a signal from the new run already meets the running
    // state.
    FState = TRunState::rsRunning;
    FCancelling = false;
    FBridge->Start(std::move(plan), RunChangeLogText(changes));
    ShowState();
}

void TfrmStation::StopButtonClick() {
    if (FState != TRunState::rsRunning)
        return;
    bool cancel = false;
    // A device being probed gets no job after the stop, and the stop does not wait for it: only
    // jobs make the question.
    if (FCount.Jobs > 0) {
        // The answer is the button's index: 0 lets the jobs finish, 1 cancels them, and any other
        // value leaves the run going as if nothing had been pressed.
        const int chosen =
            FDialogs.Choose(this, STATION_TITLE,
                            QString("还有 %1 台仪器正在作业中。停止后不再开始新的作业。\n\n"
                                    "让进行中的作业完成，还是取消它们？被取消的仪器需要重新插上"
                                    "（或在新的一轮中）才会重新%2。")
                                .arg(FCount.Jobs)
                                .arg(FUpdate ? "更新程序" : "下载数据"),
                            {"等作业完成后停止", "取消作业并停止", "不停止"});
        if (chosen != 0 && chosen != 1)
            return;
        cancel = chosen == 1;
    }
    // Must precede the call to Stop, since BridgeStopped ignores the signal in any state but this
    // one.
    FState = TRunState::rsStopping;
    FCancelling = cancel;
    FBridge->Stop(cancel);
    ShowState();
}

// Leaves the run's state alone, so a stopped run can still be resumed after a refusal. The memo
// keeps the bare problem while the box may add advice, and FStartRefused keeps the state line red
// until a start passes the checks.
void TfrmStation::StartRefused(const QString &problem) {
    FStartRefused = true;
    // Locked, the operator cannot change the settings: it is the engineer's to do.
    const QString text =
        FLocked ? problem + "\n\n设置已锁定，操作员无法更改：请工程师解锁并更正设置后再开始。"
                : problem;
    NoteMemo->appendPlainText(problem);
    ShowState();
    FDialogs.ErrorBox(this, STATION_TITLE, text);
}

void TfrmStation::LockButtonClick() {
    if (FLocked)
        Unlock();
    else
        Lock();
}

// Locks only after every step has succeeded; a cancelled dialog, two different entries or a failed
// write leave the settings open. An empty entry skips the writing, so a stored password stays in
// force, or there is none.
void TfrmStation::Lock() {
    const bool stored = FPasswordSet = !ReadStationPassword(IniPath()).isEmpty();
    QString password;
    if (!FDialogs.AskPassword(this, STATION_TITLE,
                              stored ? "已设有解锁密码。输入新密码可替换它（留空则沿用原密码）："
                                     : "设置解锁密码（留空则不设密码，解锁时只需确认）：",
                              password))
        return;
    if (!password.isEmpty()) {
        QString again;
        if (!FDialogs.AskPassword(this, STATION_TITLE, "请再次输入解锁密码：", again))
            return;
        if (again != password) {
            FDialogs.ErrorBox(this, STATION_TITLE, "两次输入的密码不一致，设置未锁定。");
            return;
        }
        if (!WriteStationPassword(IniPath(), PasswordEntry(password))) {
            FDialogs.ErrorBox(this, STATION_TITLE,
                              "无法写入 " + DisplayName(IniPath()) + "，密码未保存，设置未锁定。");
            return;
        }
        FPasswordSet = true;
    }
    // FLockedByShortcut stays as it is, so a lock set here without a password can be lifted with a
    // plain confirmation.
    FLocked = true;
    ShowState();
}

void TfrmStation::Unlock() {
    // Tested twice: first with the remembered FPasswordSet, then with what the ini holds now. If a
    // shortcut lock's entry has gone meanwhile, the second test fails and ShowState disables the
    // button.
    if (!CanUnlock())
        return;
    // Read again: an entry deleted from the ini meanwhile is no password any more.
    const QString stored = ReadStationPassword(IniPath());
    FPasswordSet = !stored.isEmpty();
    if (!CanUnlock()) {
        ShowState();
        return;
    }
    if (stored.isEmpty()) {
        if (!FDialogs.Confirm(this, STATION_TITLE, "解锁后可以修改设置。确定解锁吗？"))
            return;
    } else {
        QString password;
        if (!FDialogs.AskPassword(this, STATION_TITLE, "请输入解锁密码：", password))
            return;
        if (!PasswordMatches(stored, password)) {
            FDialogs.ErrorBox(this, STATION_TITLE, "密码不正确，设置仍然锁定。");
            return;
        }
    }
    // Both flags are cleared, so a later lock by the button no longer falls under the shortcut's
    // rule.
    FLocked = FLockedByShortcut = false;
    ShowState();
}

bool TfrmStation::CanUnlock() const {
    // Locked by the shortcut with no password set: nobody at the line is to unlock it.
    return !FLockedByShortcut || FPasswordSet;
}

// Opens the folder holding the row's trace file; a row without a trace does nothing. If the opener
// reports failure, the memo names the folder so that it can be found by hand.
void TfrmStation::TableDoubleClick(const QModelIndex &index) {
    if (!index.isValid())
        return;
    const QString trace = FModel->RowAt(index.row()).TracePath;
    if (trace.isEmpty())
        return;
    const QString folder = QFileInfo(trace).absolutePath();
    if (!FOpenFolder(folder))
        NoteMemo->appendPlainText("无法打开文件夹 " + DisplayName(folder) +
                                  "：没有可用的文件管理器。跟踪文件在此文件夹中。");
}

void TfrmStation::BridgeRowsChanged(const QList<TStationRow> &rows) {
    FModel->Apply(rows);
}

void TfrmStation::BridgeCountChanged(const TStationCount &count) {
    // Kept because starting, stopping and closing decide from its Attached and Jobs whether to ask
    // first.
    FCount = count;
    TallyLabel->setText(TallyText(count));
    LogHealthLabel->setText(LogHealthText(count));
    ShowState(); // the watched folder may have come or gone
}

void TfrmStation::BridgeNoteAdded(const QString &line, const QString &detail) {
    // Shown whole (the memo wraps); its names were made harmless by the bridge.
    NoteMemo->appendPlainText(line);
    // The tooltip holds a single detail, that of the latest note that brought one.
    if (!detail.isEmpty())
        NoteMemo->setToolTip(DisplayWhole(detail));
}

void TfrmStation::BridgeStopped() {
    // Closing the window during a stop moves the state on to ending; a Stopped signal arriving
    // after that must not enable the start button again.
    if (FState != TRunState::rsStopping)
        return;
    FState = TRunState::rsStopped;
    ShowState();
    emit StationStopped();
}

void TfrmStation::BridgeFinished(int exitStatus) {
    // The state has to be idle before close() is called below, because closeEvent accepts only
    // then. Listeners hear of the end before the window closes or a new run begins.
    FState = TRunState::rsNone;
    ShowState();
    emit StationEnded(exitStatus);
    if (FCloseWhenEnded) {
        close();
        return;
    }
    // Moving the pointer out empties FNextRun first, so the parked run is started once and the end
    // of that run does not start it again.
    if (const std::unique_ptr<TNextRun> next = std::move(FNextRun))
        BeginRun(next->Plan, next->Key, next->Changes);
}

// Rebuilds all the state-dependent controls from the members on each call, so callers only set the
// members and call it. Settings can be changed when idle or stopped, and only while unlocked; the
// start button ignores the lock, so an operator can still start.
void TfrmStation::ShowState() {
    const bool settable = FState == TRunState::rsNone || FState == TRunState::rsStopped;
    Strip->setEnabled(!FLocked && settable);
    Strip->SetFolded(!settable);
    StartButton->setEnabled(settable);
    StopButton->setEnabled(FState == TRunState::rsRunning);
    LockButton->setText(FLocked ? "解锁" : "锁定");
    const bool canUnlock = !FLocked || CanUnlock();
    LockButton->setEnabled(canUnlock);
    LockButton->setToolTip(!canUnlock ? "由快捷方式锁定（--lock），未设解锁密码，本次运行中不能解锁"
                                      : QString());
    const QString job = FUpdate ? "更新程序" : "下载项目数据";
    QString state;
    switch (FState) {
    case TRunState::rsNone:
        state = "已停止";
        break;
    case TRunState::rsRunning:
        // A missing watched folder takes the place of the normal running text, since no instrument
        // can be found there until it appears.
        state = FolderWaitText(FCount);
        if (state.isEmpty())
            state = "运行中：每台接入的仪器都会被检测并" + job;
        break;
    case TRunState::rsStopping:
        state =
            FCancelling ? "正在停止：正在取消进行中的作业..." : "正在停止：等待进行中的作业结束...";
        break;
    case TRunState::rsStopped:
        state = "已停止：按“开始”继续，仍接着的仪器不会重新" + job +
                "；更改设置后按“开始”将开始新的一轮";
        break;
    case TRunState::rsEnding:
        state = FCloseWhenEnded ? "正在关闭..." : "正在结束本轮...";
        break;
    }
    // A refusal replaces the idle or stopped text chosen above, but never hides that a run is
    // active or ending.
    const bool refused = settable && FStartRefused;
    if (refused)
        state = FLocked ? "已停止：设置有误（见提示），设置已锁定，请工程师更正"
                        : "已停止：设置有误（见提示），请更正后再开始";
    StateLabel->setText(state);
    StateLabel->setStyleSheet(refused ? "color: #C00000; font-weight: bold;" : QString());
}

void TfrmStation::SaveSettings() {
    WriteStationSettings(IniPath(), Strip->Choice());
}

// Closes in two passes unless the window is idle. The first pass refuses the event and asks the
// bridge to end; BridgeFinished then calls close() again, and that pass finds the idle state,
// saves the settings and accepts.
void TfrmStation::closeEvent(QCloseEvent *event) {
    if (FState == TRunState::rsNone) {
        SaveSettings();
        event->accept();
        return;
    }
    event->ignore();
    // The end is already under way, so a repeated close request neither asks again nor orders the
    // bridge a second time.
    if (FCloseWhenEnded)
        return;
    if (FCount.Jobs > 0 &&
        !FDialogs.Confirm(
            this, STATION_TITLE,
            "仍有作业在进行。关闭窗口将取消这些作业，这些仪器需要重新更新。确定关闭吗？"))
        return;
    FCloseWhenEnded = true;
    // Drops a run waiting for the old one to end, as the user now wants the window gone.
    FNextRun.reset();
    // Running jobs are cancelled before the end is ordered; with none running, End alone is
    // enough.
    if (FCount.Jobs > 0)
        FBridge->Cancel();
    FBridge->End();
    FState = TRunState::rsEnding;
    ShowState();
}
