// The adapter between the window and the station's core. Every use of the core's types is in this
// file, so that the window follows the core with one file changed.
#include "ui/station/StationBridge.h"

#include "link/protocol/CommTypes.h"
#include "link/protocol/DigitText.h"
#include "link/protocol/IntText.h"
#include "link/protocol/LinkRate.h"
#include "link/protocol/ProgramImage.h"
#include "link/transport/PortWatch.h"
#include "station/JobFile.h"
#include "station/Sha256.h"
#include "station/StationEvents.h"
#include "station/StationRunner.h"
#include "station/StationSetupCheck.h"
#include "station/StationSlot.h"
#include "station/StationView.h"

#include <QMetaObject>
#include <QTimer>

#include <filesystem>
#include <sstream>
#include <system_error>

namespace core = qx715;
namespace fs = std::filesystem;

struct TStationPlan {
    qx715::TJobRequest Request;
    core::TStationSetup Setup;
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

fs::path PathOf(const QString &text) {
    return fs::u8path(Utf8(text));
}

std::string Utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

TRowOutcome OutcomeOf(const core::TStationSlot &slot) {
    if (slot.State == core::TSlotState::ssProbing)
        return TRowOutcome::roProbing;
    if (slot.State == core::TSlotState::ssRunning)
        return TRowOutcome::roRunning;
    // The log's own word decides, so that the row and the log never disagree.
    const std::string word = core::SlotLogResult(slot);
    if (word == "ok")
        return TRowOutcome::roDone;
    if (word == "cancelled")
        return TRowOutcome::roCancelled;
    if (word == "unplugged")
        return TRowOutcome::roUnplugged;
    if (word == "not the instrument")
        return TRowOutcome::roNotInstrument;
    if (word == "no answer")
        return TRowOutcome::roNoAnswer;
    if (word == "cannot open")
        return TRowOutcome::roOpenFailed;
    if (word == "not started")
        return TRowOutcome::roNotStarted;
    return TRowOutcome::roFailed;
}

THoldReason HoldOf(const core::TStationSlot &slot) {
    if (slot.State != core::TSlotState::ssHeld)
        return THoldReason::hrNone;
    if (slot.HoldReason == "the station log cannot be written")
        return THoldReason::hrLogFailing;
    if (slot.HoldReason == "the station was stopping")
        return THoldReason::hrStopping;
    return THoldReason::hrMaxCount;
}

TStationRow RowOf(const core::TStationSlot &slot) {
    TStationRow row;
    row.Index = slot.Index;
    row.Adapter = FromUtf8(slot.Adapter);
    row.Path = FromUtf8(slot.Path);
    row.Outcome = OutcomeOf(slot);
    row.Done = slot.Row.Done;
    row.Total = slot.Row.Total;
    row.Rate = slot.Row.Rate(slot.IsOver() ? slot.Row.Ended : core::TClock::now());
    row.Retries = slot.Row.Retries;
    row.ErrorCode = slot.Row.Code;
    row.ErrorText =
        FromUtf8(slot.State == core::TSlotState::ssOpenFailed ? slot.Detail : slot.Row.ErrorText);
    row.Hold = HoldOf(slot);
    row.TracePath = FromUtf8(slot.Row.TracePath);
    return row;
}

TStationCount CountOf(const core::TStationTally &tally) {
    TStationCount count{tally.Done,    tally.Failed,  tally.NotInstrument,
                        tally.Running, tally.PerHour, tally.LogKept};
    count.Attached = tally.Attached;
    return count;
}

QString ImageProblem(const QString &file, const char *message, const std::string &reason) {
    return QString("程序文件 %1：%2\n（%3）")
        .arg(file, QString::fromUtf8(message), FromUtf8(reason));
}

// The image or data file checked as update and download check theirs; its bytes for the hash.
QString CheckFile(const TStationChoice &choice, std::vector<std::uint8_t> &bytes) {
    const std::string path = Utf8(choice.File);
    const bool update = choice.Job == TStationJob::sjUpdate;
    if (choice.File.isEmpty())
        return update ? "请选择程序文件。" : "请选择数据文件。";
    const QString kind = update ? "程序文件" : "数据文件";
    if (const std::string problem = core::RegularFileProblem(path); !problem.empty())
        return QString("%1 %2 无法使用（%3）。").arg(kind, choice.File, FromUtf8(problem));
    if (update) {
        std::string problem;
        const auto head = core::ExamineImageHead(path, problem);
        if (!head)
            return QString("%1 %2 无法读取（%3）。").arg(kind, choice.File, FromUtf8(problem));
        if (head->Verdict != qx715::TImageCheck::icOk)
            return ImageProblem(choice.File, qx715::ImageCheckMessage(head->Verdict),
                                core::ImageCheckReason(*head));
    }
    std::string problem;
    auto loaded = core::LoadJobFile(path, core::JOB_MAX_BYTES, problem);
    if (!loaded)
        return QString("%1 %2 无法读取（%3）。").arg(kind, choice.File, FromUtf8(problem));
    bytes = std::move(*loaded);
    if (update) {
        const core::TImageFacts facts = core::ExamineImage(bytes);
        if (facts.Verdict != qx715::TImageCheck::icOk)
            return ImageProblem(choice.File, qx715::ImageCheckMessage(facts.Verdict),
                                core::ImageCheckReason(facts));
    } else if (bytes.empty()) {
        // The engine would send nothing and call it done: an instrument logged "ok" with no data.
        return QString("数据文件 %1 是空的，没有可发送的数据。").arg(choice.File);
    }
    return {};
}

// The download's one entry, with the command line's default command and base address.
std::vector<qx715::TDownloadEntry> DownloadEntries(const std::string &file) {
    const auto command = core::ParseIntText(qx715::DEFAULT_DOWNLOAD_COMMAND);
    const auto base = core::ParseIntText(qx715::DEFAULT_DOWNLOAD_BASE);
    return {core::DownloadEntryFor(file, static_cast<std::uint32_t>(command.value_or(0)),
                                   static_cast<std::uint32_t>(base.value_or(0)))};
}

QString CheckRate(const TStationChoice &choice, std::int32_t &rate) {
    // The command line's rule: a whole number of baud, at most 4 000 000, that a block and its
    // answer fit within the answer wait at.
    constexpr std::uint64_t MAX_BAUD = 4'000'000;
    const auto baud = core::ParseDigits(Utf8(choice.BaudText.trimmed()), 10, MAX_BAUD);
    if (!baud || *baud == 0 || !core::LinkRateWorks(static_cast<std::int32_t>(*baud)))
        return QString("波特率 %1 无法使用：请填写不低于 %2 的整数（每个数据块及其应答须在 %3 "
                       "毫秒内传完）。")
            .arg(choice.BaudText)
            .arg(qx715::LOWEST_STANDARD_WORKING_BAUD)
            .arg(qx715::RESPONSE_TIMEOUT_MS);
    rate = static_cast<std::int32_t>(*baud);
    return {};
}

QString CheckLog(const TStationChoice &choice, core::TStationSetup &setup) {
    if (choice.Log.isEmpty())
        return {};
    const std::string path = Utf8(choice.Log);
    if (!core::StationLogFormatFor(path))
        return QString(
                   "日志文件 %1：请使用 .csv 文件，或 JSON Lines 格式的 .jsonl / .ndjson 文件。")
            .arg(choice.Log);
    // Refused now rather than found out at the first row, with instruments flashed and no record.
    if (const std::string problem = core::StationLogProblem(path, setup.Log); !problem.empty())
        return QString("日志文件 %1 无法写入（%2）。").arg(choice.Log, FromUtf8(problem));
    return {};
}

QString CheckTrace(const TStationChoice &choice, core::TStationSetup &setup) {
    setup.TraceFolder = choice.Trace.isEmpty() ? "." : Utf8(choice.Trace);
    const std::string problem = core::TraceFolderProblem(setup.TraceFolder);
    if (problem.empty())
        return {};
    if (problem == "not a folder")
        return QString("跟踪文件夹 %1 不是文件夹。").arg(choice.Trace);
    return QString("跟踪文件夹 %1 无法使用（%2）。").arg(choice.Trace, FromUtf8(problem));
}

QString CheckPorts(const TStationChoice &choice, core::TStationSetup &setup) {
    if (choice.Ports == TStationPorts::spFixed) {
        // Adapters that stay plugged in while instruments are swapped: each port is probed at
        // the start and again and again, and an instrument answering where none did is new.
        if (choice.FixedPorts.isEmpty())
            return "请至少选择一个端口。";
        for (const QString &port : choice.FixedPorts) {
            core::TStationTarget &target = setup.Targets.emplace_back();
            target.Label = Utf8(port);
            target.Link.PortName = Utf8(port);
        }
        setup.ProbeTargets = true;
        setup.IdleProbe = true;
        return {};
    }
    setup.Folder =
        choice.WatchFolder.isEmpty() ? qx715::DefaultPortWatchFolder() : Utf8(choice.WatchFolder);
    if (!core::WatchFolderProblem(setup.Folder).empty())
        return QString("监视的文件夹 %1 不是文件夹。").arg(FromUtf8(setup.Folder));
    return {};
}

} // namespace

TStationFileFacts DescribeStationFile(const QString &path) {
    TStationFileFacts facts;
    facts.Name = FromUtf8(Utf8(PathOf(path).filename()));
    std::string problem;
    const auto bytes = core::LoadJobFile(Utf8(path), core::JOB_MAX_BYTES, problem);
    if (!bytes) {
        facts.Problem = FromUtf8(problem);
        return facts;
    }
    facts.Size = bytes->size();
    facts.Sha256 = FromUtf8(core::Sha256Hex(bytes->data(), bytes->size()));
    return facts;
}

TStationCheck CheckStationChoice(const TStationChoice &choice) {
    auto plan = std::make_shared<TStationPlan>();
    core::TStationSetup &setup = plan->Setup;
    std::vector<std::uint8_t> bytes;
    std::int32_t rate = 0;
    const bool update = choice.Job == TStationJob::sjUpdate;
    QString problem = CheckFile(choice, bytes);
    if (problem.isEmpty())
        problem = CheckRate(choice, rate);
    if (problem.isEmpty())
        problem = CheckPorts(choice, setup);
    if (problem.isEmpty())
        problem = CheckLog(choice, setup);
    if (problem.isEmpty())
        problem = CheckTrace(choice, setup);
    if (!problem.isEmpty())
        return {problem, nullptr, {}};
    const std::string file = Utf8(choice.File);
    setup.Station = Utf8(choice.Station);
    setup.JobName = update ? "update" : "download";
    core::SetStationFile(setup, file, bytes);
    setup.BaudRate = rate;
    if (update) {
        plan->Request.Job = qx715::JOB_UPDATE_PROGRAM;
        plan->Request.Image = std::move(bytes);
    } else {
        plan->Request.Job = qx715::JOB_DOWNLOAD_FILES;
        plan->Request.Entries = DownloadEntries(file);
    }
    const QString sha256 = FromUtf8(setup.FileSha256);
    return {{}, std::move(plan), sha256};
}

// The station's view: copies what changed under the lock and asks the GUI thread for a batch.
class TStationBridge::TView : public core::TStationView {
public:
    explicit TView(TStationBridge &bridge) : FBridge(bridge) {}

    void Appeared(const core::TStationSlot &slot) override { Changed(slot); }
    void Gone(const core::TStationSlot &slot) override { Changed(slot); }
    void Started(const core::TStationSlot &slot) override { Changed(slot); }
    void Progress(const core::TStationSlot &slot) override { Changed(slot); }
    void Retry(const core::TStationSlot &slot, std::uint16_t, std::uint32_t, int) override {
        Changed(slot);
    }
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
    void Note(std::ostream &, const std::string &line) override {
        {
            std::lock_guard lock(FBridge.FLock);
            FBridge.FNotes << FromUtf8(line);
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
                FBridge.FNotes << "重试失败的端口：" + FromUtf8(retryLine);
        }
        FBridge.Post();
    }

private:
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
    qRegisterMetaType<TStationRow>();
    qRegisterMetaType<TStationCount>();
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

void TStationBridge::Start(std::shared_ptr<TStationPlan> plan, const std::string &newRunWhy) {
    if (FThread.joinable())
        FThread.join(); // a station that has ended but whose Finished is still on its way
    FPlan = std::move(plan);
    FPlan->Setup.StopWaitsForStart = true;
    FPlan->Setup.NewRunWhy = newRunWhy;
    FThread = std::thread([this, plan = FPlan] {
        std::ostringstream err;
        int status = 0;
        try {
            status = core::RunStation(plan->Request, plan->Setup, *FView, plan->Queue, err);
        } catch (const std::system_error &e) {
            err << "cannot watch " << plan->Setup.Folder << ": " << e.what() << '\n';
            status = 1;
        }
        {
            std::lock_guard lock(FLock);
            std::istringstream lines(err.str());
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    FNotes << FromUtf8(line);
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
        if (FPosted)
            return;
        FPosted = true;
    }
    QMetaObject::invokeMethod(this, &TStationBridge::FlushSoon, Qt::QueuedConnection);
}

void TStationBridge::FlushSoon() {
    const qint64 since = FSinceFlush.elapsed();
    if (since >= FLUSH_GAP_MS)
        Flush();
    else
        QTimer::singleShot(FLUSH_GAP_MS - since, this, &TStationBridge::Flush);
}

void TStationBridge::Flush() {
    std::map<std::size_t, TStationRow> rows;
    std::unique_ptr<TStationCount> count;
    QStringList notes;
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
    for (const QString &note : notes)
        emit NoteAdded(note);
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
