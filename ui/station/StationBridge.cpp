// The adapter between the window and the station's core. Every use of the core's types is in this
// file, so that the window follows the core with one file changed.
#include "ui/station/StationBridge.h"

#include "ui/station/StationCauseTexts.h"
#include "ui/station/StationTexts.h"

#include "link/protocol/CommTypes.h"
#include "link/protocol/IntText.h"
#include "station/EventQueue.h"
#include "station/JobFile.h"
#include "station/StationPlan.h"
#include "station/StationRunner.h"
#include "station/StationView.h"
#include "station/platform/Sha256.h"
#include "station/record/ConnectionText.h"
#include "station/record/DbSetupCheck.h"
#include "station/rules/StationOutcome.h"
#include "station/rules/StationSlot.h"

#include <QDir>
#include <QMetaObject>
#include <QTimer>

#include <filesystem>
#include <sstream>
#include <system_error>

namespace core = qx715;
namespace fs = std::filesystem;

struct TStationPlan {
    core::TStationPlan Plan;
    core::TEventQueue Queue;
};

namespace {

// A batch at most this often: 16 jobs report progress some 200 times a second.
constexpr qint64 FLUSH_GAP_MS = 40;

std::string Utf8(const QString &text) {
    return text.toStdString();
}

QString FromUtf8(const std::string &text) {
    return QString::fromStdString(text);
}

// u8path reads the bytes as UTF-8 on every platform. A path built from a plain narrow string would
// go through the local code page on Windows and garble Chinese file names.
fs::path PathOf(const QString &text) {
    return fs::u8path(Utf8(text));
}

// In C++20 u8string yields char8_t, which does not convert to std::string, so the bytes are copied
// across one by one.
std::string Utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

TStationRow RowOf(const core::TStationSlot &slot) {
    TStationRow row;
    row.Index = slot.Index;
    row.Adapter = FromUtf8(slot.Adapter);
    row.Path = FromUtf8(slot.Path);
    row.Probing = slot.State == core::TSlotState::ssProbing;
    row.Outcome = slot.Outcome();
    row.Hold = slot.Hold;
    row.Done = slot.Row.Done;
    row.Total = slot.Row.Total;
    row.Rate = slot.Row.Rate(slot.IsOver() ? slot.Row.Ended : core::TClock::now());
    row.Retries = slot.Row.Retries;
    row.Resends = slot.Row.Resends;
    const bool openFailed = slot.State == core::TSlotState::ssOpenFailed;
    // The log's code for a port that would not open, so that the row and the log agree.
    row.ErrorCode = openFailed ? qx715::ERR_OPEN_PORT : slot.Row.Code;
    row.ErrorText = FromUtf8(openFailed ? slot.Detail : slot.Row.ErrorText);
    row.Cause = openFailed ? slot.OpenCause : slot.Row.Cause;
    row.NotSerial = slot.NotSerial || slot.Row.NotSerial;
    row.RefusedBaud = slot.Row.RateRefused ? slot.Row.JobBaud : 0;
    row.FileFailed = slot.Row.CauseKind == qx715::TCauseKind::ckFile;
    row.TracePath = FromUtf8(slot.Row.TracePath);
    return row;
}

TStationCount CountOf(const core::TStationTally &tally) {
    TStationCount count;
    count.Done = tally.Done;
    count.Failed = tally.Failed;
    count.NotInstrument = tally.NotInstrument;
    count.Running = tally.Running;
    count.Jobs = tally.Jobs;
    count.PerHour = tally.PerHour;
    count.LogKept = tally.LogKept;
    count.MissingFolder = FromUtf8(tally.MissingFolder);
    count.Attached = tally.Attached;
    count.DbUnsent = tally.DbUnsent;
    return count;
}

core::TStationOrder OrderOf(const TStationChoice &choice) {
    core::TStationOrder order;
    const bool update = choice.Job == TStationJob::sjUpdate;
    order.Job = update ? qx715::JOB_UPDATE_PROGRAM : qx715::JOB_DOWNLOAD_FILES;
    // The log holds the paths as the command line's does for a path written the system's way:
    // one kind of separator, also in the trace paths the engine joins with its own.
    order.File = Utf8(QDir::toNativeSeparators(choice.File));
    order.ApprovedSha256 = Utf8(choice.ApprovedSha256.trimmed());
    order.BaudText = Utf8(choice.BaudText);
    // The command line's defaults for the download's one entry.
    order.DownloadCommand =
        static_cast<std::uint32_t>(core::ParseIntText(qx715::DEFAULT_DOWNLOAD_COMMAND).value_or(0));
    order.DownloadBase =
        static_cast<std::uint32_t>(core::ParseIntText(qx715::DEFAULT_DOWNLOAD_BASE).value_or(0));
    order.Watch = choice.Ports == TStationPorts::spWatched;
    if (!order.Watch) {
        // Adapters that stay plugged in while instruments are swapped: each port is probed at
        // the start and again and again, and an instrument answering where none did is new.
        for (const QString &port : choice.FixedPorts) {
            core::TStationTarget &target = order.Targets.emplace_back();
            target.Label = Utf8(port);
            target.Link.PortName = Utf8(port);
        }
        order.ProbeTargets = true;
        order.IdleProbe = true;
    }
#ifndef Q_OS_WIN
    // Under Windows the registry's ports are watched: the window shows no folder, so a folder
    // left in the settings must neither be checked nor stop a start.
    order.WatchFolder = Utf8(QDir::toNativeSeparators(choice.WatchFolder));
#endif
    order.Log = Utf8(QDir::toNativeSeparators(choice.Log));
    order.Station = Utf8(choice.Station);
    order.TraceFolder = Utf8(QDir::toNativeSeparators(choice.Trace));
    return order;
}

// The line's database: refused with a password (the window shows the field and keeps it in its
// settings), and only with the CSV log that spools its rows. Empty when it can be used.
QString CheckDb(const TStationChoice &choice, core::TStationSetup &setup) {
    if (choice.Db.isEmpty())
        return {};
    const std::string db = Utf8(choice.Db);
    if (core::ConnectionHasSecret(db))
        return "数据库连接字符串中不能有密码：请改用数据源名称（密码保存在数据源中）。";
    switch (core::StationDbCheck(db, setup.Log, setup.Station)) {
    case core::EDbSetupProblem::dpNone:
        break;
    case core::EDbSetupProblem::dpNoConnection:
        return "请填写数据库的 ODBC 数据源名称或连接字符串。";
    case core::EDbSetupProblem::dpNotCsvLog:
        return "上传数据库需要 .csv 日志文件：数据库暂不可用时，行保存在日志中，之后再上传。";
    case core::EDbSetupProblem::dpStationLong:
        return QString("上传数据库时，工位名称最长 %1 字节。").arg(core::DbStationMost());
    }
    setup.Db = db;
    return {};
}

// The warning's system words, for a tooltip.
QString DetailOf(const core::TStationWarning &warning) {
    return FromUtf8(warning.Detail);
}

} // namespace

TStationFileFacts DescribeStationFile(const QString &path, const QString &approvedSha256) {
    TStationFileFacts facts;
    facts.Name = FromUtf8(Utf8(PathOf(path).filename()));
    std::string problem;
    std::error_code cause;
    const auto bytes = core::LoadJobFile(Utf8(path), core::JOB_MAX_BYTES, problem, &cause);
    if (!bytes) {
        facts.Problem = cause ? CauseText(cause, TCauseSubject::csReadFile) : "无法读取";
        facts.ProblemDetail = FromUtf8(problem);
        return facts;
    }
    facts.Size = bytes->size();
    facts.Sha256 = FromUtf8(core::Sha256Hex(bytes->data(), bytes->size()));
    if (!approvedSha256.trimmed().isEmpty()) {
        // The plan's own reading of the hash, so the line and the start never disagree.
        const auto approved = core::ApprovedHashOf(Utf8(approvedSha256.trimmed()));
        facts.Approval = !approved                             ? TFileApproval::faBadHash
                         : FromUtf8(*approved) == facts.Sha256 ? TFileApproval::faApproved
                                                               : TFileApproval::faNotApproved;
    }
    return facts;
}

TStationCheck CheckStationChoice(const TStationChoice &choice) {
    auto plan = std::make_shared<TStationPlan>();
    if (const auto problem = core::PlanStation(OrderOf(choice), plan->Plan))
        return {SetupProblemText(*problem, choice.Job == TStationJob::sjUpdate),
                FromUtf8(problem->Detail),
                nullptr,
                {}};
    if (const QString problem = CheckDb(choice, plan->Plan.Setup); !problem.isEmpty())
        return {problem, {}, nullptr, {}};
    const QString sha256 = FromUtf8(plan->Plan.Setup.FileSha256);
    return {{}, {}, std::move(plan), sha256};
}

// The station's view: copies what changed under the lock and asks the GUI thread for a batch.
class TStationBridge::TView : public core::TStationView {
public:
    explicit TView(TStationBridge &bridge) : FBridge(bridge) {}

    void Appeared(const core::TStationSlot &slot) override { Changed(slot); }
    void Gone(const core::TStationSlot &slot) override { Changed(slot); }
    void Started(const core::TStationSlot &slot) override { Changed(slot); }
    void Progress(const core::TStationSlot &slot) override { Changed(slot); }
    void Retry(const core::TStationSlot &slot, const qx715::TJobRetry &) override { Changed(slot); }
    void Ended(const core::TStationSlot &slot) override { Changed(slot); }
    void Tick(const std::vector<const core::TStationSlot *> &all,
              const core::TStationTally &tally) override {
        {
            std::lock_guard lock(FBridge.FLock);
            // The rates of running jobs move without an event of their own.
            for (const core::TStationSlot *slot : all)
                if (slot->State == core::TSlotState::ssRunning)
                    FBridge.FRows[slot->Index] = RowOf(*slot);
            FBridge.FCount = std::make_unique<TStationCount>(CountOf(tally));
        }
        FBridge.Post();
    }
    void Stopped(unsigned stop) override {
        {
            std::lock_guard lock(FBridge.FLock);
            FBridge.FStoppedAt = stop;
        }
        FBridge.Post();
    }
    void Warn(std::ostream &, const core::TStationWarning &warning) override {
        {
            std::lock_guard lock(FBridge.FLock);
            FBridge.FNotes.push_back({WarningText(warning), DetailOf(warning)});
        }
        FBridge.Post();
    }
    void Finish(const std::vector<const core::TStationSlot *> &all,
                const core::TStationTally &tally, const std::string &retryLine) override {
        {
            std::lock_guard lock(FBridge.FLock);
            for (const core::TStationSlot *slot : all)
                FBridge.FRows[slot->Index] = RowOf(*slot);
            FBridge.FCount = std::make_unique<TStationCount>(CountOf(tally));
            // The command the command line's summary gives, for a technician at the line.
            if (!retryLine.empty())
                FBridge.FNotes.push_back(
                    {"重试失败的端口：" + DisplayWhole(FromUtf8(retryLine)), {}});
        }
        FBridge.Post();
    }

private:
    // Builds a copy of the slot for the GUI thread, which therefore never reads the station's own
    // objects. The map keeps one row per index: five progress reports of slot 3 between two
    // flushes leave one row, the latest.
    void Changed(const core::TStationSlot &slot) {
        {
            std::lock_guard lock(FBridge.FLock);
            FBridge.FRows[slot.Index] = RowOf(slot);
        }
        FBridge.Post();
    }

    TStationBridge &FBridge;
};

TStationBridge::TStationBridge(QObject *parent)
    : QObject(parent), FView(std::make_unique<TView>(*this)) {
    // Registration lets these types travel as signal arguments through queued connections.
    qRegisterMetaType<TStationRow>();
    qRegisterMetaType<TStationCount>();
    // The timer must run before the first FlushSoon, as the elapsed time of a timer never started
    // is undefined.
    FSinceFlush.start();
}

TStationBridge::~TStationBridge() {
    if (FThread.joinable()) {
        Cancel();
        End();
        FThread.join();
    }
}

core::TStationView &TStationBridge::View() {
    return *FView;
}

void TStationBridge::SetPortWatcher(std::function<std::unique_ptr<core::TPortWatcher>()> make) {
    FMakeWatcher = std::move(make);
}

void TStationBridge::Start(std::shared_ptr<TStationPlan> plan, const std::string &newRunWhy) {
    if (FThread.joinable())
        FThread.join(); // a station that has ended but whose Finished is still on its way
    FPlan = std::move(plan);
    FPlan->Plan.Setup.StopWaitsForStart = true;
    FPlan->Plan.Setup.NewRunWhy = newRunWhy;
    FPlan->Plan.Setup.Watcher = FMakeWatcher;
    FThread = std::thread([this, plan = FPlan] {
        // The core tells the view everything the operator reads; its err lines are a
        // terminal's.
        std::ostringstream err;
        int status = 0;
        try {
            status =
                core::RunStation(plan->Plan.Request, plan->Plan.Setup, *FView, plan->Queue, err);
        } catch (const std::system_error &e) {
            core::TStationWarning warning;
            warning.Kind = core::TStationWarningKind::swWatchFailed;
            warning.Subject = plan->Plan.Setup.Folder;
            warning.Detail = e.what();
            warning.Cause = e.code();
            FView->Warn(err, warning);
            status = 1;
        }
        QMetaObject::invokeMethod(
            this,
            [this, status] {
                Flush();
                if (FThread.joinable())
                    FThread.join();
                emit Finished(status);
            },
            Qt::QueuedConnection);
    });
}

void TStationBridge::Stop(bool cancel) {
    if (!FPlan || !FThread.joinable())
        return;
    ++FStops;
    if (cancel)
        FPlan->Queue.Push(core::TCancelAsked{FStops});
    else
        FPlan->Queue.Push(core::TStopAsked{FStops});
}

void TStationBridge::Resume() {
    if (FPlan && FThread.joinable())
        FPlan->Queue.Push(core::TStartAsked{});
}

void TStationBridge::Cancel() {
    if (FPlan && FThread.joinable())
        FPlan->Queue.Push(core::TCancelAsked{FStops});
}

void TStationBridge::End() {
    if (FPlan && FThread.joinable())
        FPlan->Queue.Push(core::TEndAsked{});
}

void TStationBridge::Post() {
    {
        std::lock_guard lock(FLock);
        // FPosted stays true from the first change until Flush, also while the timer waits.
        // Further changes only join the batch, so the GUI's event queue does not fill up with one
        // call per report.
        if (FPosted)
            return;
        FPosted = true;
    }
    QMetaObject::invokeMethod(this, &TStationBridge::FlushSoon, Qt::QueuedConnection);
}

void TStationBridge::FlushSoon() {
    // Runs on the GUI thread. If 15 ms have passed since the last flush, the timer waits the other
    // 25; after 40 ms or more the batch goes out at once.
    const qint64 since = FSinceFlush.elapsed();
    if (since >= FLUSH_GAP_MS)
        Flush();
    else
        QTimer::singleShot(FLUSH_GAP_MS - since, this, &TStationBridge::Flush);
}

void TStationBridge::Flush() {
    std::map<std::size_t, TStationRow> rows;
    std::unique_ptr<TStationCount> count;
    std::vector<TStationNote> notes;
    unsigned stoppedAt = 0;
    {
        std::lock_guard lock(FLock);
        rows.swap(FRows);
        count.swap(FCount);
        notes.swap(FNotes);
        stoppedAt = FStoppedAt;
        FPosted = false;
    }
    FSinceFlush.restart();
    for (const TStationNote &note : notes)
        emit NoteAdded(note.Text, note.Detail);
    if (!rows.empty()) {
        QList<TStationRow> list;
        for (auto &[index, row] : rows)
            list << std::move(row);
        emit RowsChanged(list);
    }
    if (count)
        emit CountChanged(*count);
    // Only the latest stop counts: one that a start has since overtaken is old news.
    if (stoppedAt == FStops && FStops != FStopsTold) {
        FStopsTold = FStops;
        emit Stopped();
    }
}
