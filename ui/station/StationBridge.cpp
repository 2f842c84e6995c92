// The adapter between the window and the station's core. Every use of the core's types is in this
// file, so that the window follows the core with one file changed.
#include "StationBridge.h"

// until the station library lands: the core and the command line's checks are in qx715clilib
#include "CliApp.h"
#include "CommTypes.h"
#include "CommandSupport.h"
#include "ImageTools.h"
#include "JobEvents.h"
#include "JobSetup.h"
#include "LinkOptions.h"
#include "LinkRate.h"
#include "NumberText.h"
#include "PortWatch.h"
#include "ProgramImage.h"
#include "Sha256.h"
#include "StationRunner.h"
#include "StationSlot.h"
#include "StationView.h"
#include "TracePlace.h"

#include <QMetaObject>
#include <QTimer>

#include <filesystem>
#include <sstream>
#include <system_error>

namespace cli = qx715::cli;
namespace fs = std::filesystem;

struct TStationPlan {
    qx715::TJobRequest Request;
    cli::TStationSetup Setup;
    cli::TEventQueue Queue;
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

// The command line's words without its "qx715: " lead.
QString CliMessage(const std::ostringstream &err) {
    QString text = FromUtf8(err.str()).trimmed();
    if (text.startsWith("qx715: "))
        text.remove(0, 7);
    return text;
}

TRowOutcome OutcomeOf(const cli::TStationSlot &slot) {
    if (slot.State == cli::TSlotState::ssProbing)
        return TRowOutcome::roProbing;
    if (slot.State == cli::TSlotState::ssRunning)
        return TRowOutcome::roRunning;
    // The log's own word decides, so that the row and the log never disagree.
    const std::string word = cli::SlotLogResult(slot);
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

THoldReason HoldOf(const cli::TStationSlot &slot) {
    if (slot.State != cli::TSlotState::ssHeld)
        return THoldReason::hrNone;
    if (slot.HoldReason == "the station log cannot be written")
        return THoldReason::hrLogFailing;
    if (slot.HoldReason == "the station was stopping")
        return THoldReason::hrStopping;
    return THoldReason::hrMaxCount;
}

TStationRow RowOf(const cli::TStationSlot &slot) {
    TStationRow row;
    row.Index = slot.Index;
    row.Adapter = FromUtf8(slot.Adapter);
    row.Path = FromUtf8(slot.Path);
    row.Outcome = OutcomeOf(slot);
    row.Done = slot.Row.Done;
    row.Total = slot.Row.Total;
    row.Rate = slot.Row.Rate(slot.IsOver() ? slot.Row.Ended : cli::TClock::now());
    row.Retries = slot.Row.Retries;
    row.ErrorCode = slot.Row.Code;
    row.ErrorText =
        FromUtf8(slot.State == cli::TSlotState::ssOpenFailed ? slot.Detail : slot.Row.ErrorText);
    row.Hold = HoldOf(slot);
    row.TracePath = FromUtf8(slot.Row.TracePath);
    return row;
}

cli::TJobEvent Event(cli::TJobEventKind kind) {
    cli::TJobEvent event;
    event.Kind = kind;
    return event;
}

TStationCount CountOf(const cli::TStationTally &tally) {
    return {tally.Done,    tally.Failed,  tally.NotInstrument,
            tally.Running, tally.PerHour, tally.LogKept};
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
    if (const std::string problem = cli::RegularFileProblem(path); !problem.empty())
        return QString("%1 %2 无法使用（%3）。").arg(kind, choice.File, FromUtf8(problem));
    if (update) {
        std::string problem;
        const auto head = cli::ExamineImageHead(path, problem);
        if (!head)
            return QString("%1 %2 无法读取（%3）。").arg(kind, choice.File, FromUtf8(problem));
        if (head->Verdict != qx715::TImageCheck::icOk)
            return ImageProblem(choice.File, qx715::ImageCheckMessage(head->Verdict),
                                cli::ImageCheckReason(*head));
    }
    std::ostringstream out, err;
    cli::TCliEnv env{out, err};
    auto loaded = cli::LoadFile(env, path, cli::JOB_MAX_BYTES);
    if (!loaded)
        return QString("%1 %2 无法读取（%3）。").arg(kind, choice.File, CliMessage(err));
    bytes = std::move(*loaded);
    if (update) {
        const cli::TImageFacts facts = cli::ExamineImage(bytes);
        if (facts.Verdict != qx715::TImageCheck::icOk)
            return ImageProblem(choice.File, qx715::ImageCheckMessage(facts.Verdict),
                                cli::ImageCheckReason(facts));
    } else if (bytes.empty()) {
        // The engine would send nothing and call it done: an instrument logged "ok" with no data.
        return QString("数据文件 %1 是空的，没有可发送的数据。").arg(choice.File);
    }
    return {};
}

// The download's one entry, with the command line's default command and base address.
std::vector<qx715::TDownloadEntry> DownloadEntries(const std::string &file) {
    std::string caption = Utf8(fs::u8path(file).filename());
    if (caption == "-" || caption.empty())
        caption = "./" + file;
    const auto command = cli::ParseCount(qx715::DEFAULT_DOWNLOAD_COMMAND, 0xFFFF);
    const auto base = cli::ParseCount(qx715::DEFAULT_DOWNLOAD_BASE, 0xFFFFFFFFu);
    return {{file, caption, cli::EngineHexText(static_cast<std::uint32_t>(*command)),
             cli::EngineHexText(static_cast<std::uint32_t>(*base))}};
}

QString CheckRate(const TStationChoice &choice, std::int32_t &rate) {
    cli::TLinkOptions options;
    options.BaudText = Utf8(choice.BaudText.trimmed());
    options.Watch = true;
    std::ostringstream out, err;
    cli::TCliEnv env{out, err};
    const auto checked = cli::JobBaud(options, env);
    if (!checked)
        return QString("波特率 %1 无法使用：请填写不低于 %2 的整数（每个数据块及其应答须在 %3 "
                       "毫秒内传完）。")
            .arg(choice.BaudText)
            .arg(qx715::LOWEST_STANDARD_WORKING_BAUD)
            .arg(qx715::RESPONSE_TIMEOUT_MS);
    rate = *checked;
    return {};
}

QString CheckLog(const TStationChoice &choice, cli::TStationSetup &setup) {
    if (choice.Log.isEmpty())
        return {};
    const std::string path = Utf8(choice.Log);
    if (!cli::StationLogFormatFor(path))
        return QString(
                   "日志文件 %1：请使用 .csv 文件，或 JSON Lines 格式的 .jsonl / .ndjson 文件。")
            .arg(choice.Log);
    setup.Log.emplace(path);
    // Refused now rather than found out at the first row, with instruments flashed and no record.
    if (const std::string problem = setup.Log->Open(); !problem.empty())
        return QString("日志文件 %1 无法写入（%2）。").arg(choice.Log, FromUtf8(problem));
    return {};
}

QString CheckTrace(const TStationChoice &choice, cli::TStationSetup &setup) {
    setup.TraceFolder = choice.Trace.isEmpty() ? "." : Utf8(choice.Trace);
    const fs::path folder = PathOf(FromUtf8(setup.TraceFolder));
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
        return QString("跟踪文件夹 %1 不是文件夹。").arg(choice.Trace);
    if (!fs::exists(folder, ec) && !fs::create_directories(folder, ec))
        return QString("跟踪文件夹 %1 无法创建（%2）。").arg(choice.Trace, FromUtf8(ec.message()));
    if (const std::string problem = cli::FolderWriteProblem(setup.TraceFolder); !problem.empty())
        return QString("跟踪文件夹 %1 无法写入（%2）。").arg(choice.Trace, FromUtf8(problem));
    return {};
}

QString CheckPorts(const TStationChoice &choice, cli::TStationSetup &setup) {
    if (choice.Ports == TStationPorts::spFixed)
        // The core watches a folder (Windows: the registry's list); a fixed list of ports,
        // each probed again and again, waits for a field of its own there.
        return "固定端口列表暂不可用：这一版本的工位只能监视系统串口。请选择“监视系统串口”。";
    setup.Folder =
        choice.WatchFolder.isEmpty() ? qx715::DefaultPortWatchFolder() : Utf8(choice.WatchFolder);
    std::error_code ec;
    // A folder that is not there yet is waited for (udev makes by-id with the first adapter);
    // a file in its place never becomes one.
    const auto watched = fs::status(fs::u8path(setup.Folder), ec);
    if (!setup.Folder.empty() && fs::exists(watched) && !fs::is_directory(watched))
        return QString("监视的文件夹 %1 不是文件夹。").arg(FromUtf8(setup.Folder));
    return {};
}

} // namespace

TStationFileFacts DescribeStationFile(const QString &path) {
    TStationFileFacts facts;
    facts.Name = FromUtf8(Utf8(PathOf(path).filename()));
    std::ostringstream out, err;
    cli::TCliEnv env{out, err};
    const auto bytes = cli::LoadFile(env, Utf8(path), cli::JOB_MAX_BYTES);
    if (!bytes) {
        facts.Problem = CliMessage(err);
        return facts;
    }
    facts.Size = bytes->size();
    facts.Sha256 = FromUtf8(cli::Sha256Hex(bytes->data(), bytes->size()));
    return facts;
}

TStationCheck CheckStationChoice(const TStationChoice &choice) {
    auto plan = std::make_shared<TStationPlan>();
    cli::TStationSetup &setup = plan->Setup;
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
        return {problem, nullptr};
    const std::string file = Utf8(choice.File);
    setup.Station = Utf8(choice.Station);
    setup.JobName = update ? "update" : "download";
    setup.FileName = file;
    setup.FileSize = bytes.size();
    setup.FileSha256 = cli::Sha256Hex(bytes.data(), bytes.size());
    setup.BaudRate = rate;
    cli::TLinkOptions options;
    options.BaudText = std::to_string(rate);
    options.Trace = Utf8(choice.Trace);
    setup.RetryBase = cli::RetryBaseArgs(options, setup.JobName, file);
    if (update) {
        plan->Request.Job = qx715::JOB_UPDATE_PROGRAM;
        plan->Request.Image = std::move(bytes);
    } else {
        plan->Request.Job = qx715::JOB_DOWNLOAD_FILES;
        plan->Request.Entries = DownloadEntries(file);
    }
    return {{}, std::move(plan)};
}

// The station's view: copies what changed under the lock and asks the GUI thread for a batch.
class TStationBridge::TView : public cli::TStationView {
public:
    explicit TView(TStationBridge &bridge) : FBridge(bridge) {}

    void Appeared(const cli::TStationSlot &slot) override { Changed(slot); }
    void Gone(const cli::TStationSlot &slot) override { Changed(slot); }
    void Started(const cli::TStationSlot &slot) override { Changed(slot); }
    void Progress(const cli::TStationSlot &slot) override { Changed(slot); }
    void Retry(const cli::TStationSlot &slot, std::uint16_t, std::uint32_t, int) override {
        Changed(slot);
    }
    void Ended(const cli::TStationSlot &slot) override { Changed(slot); }
    void Tick(const std::vector<const cli::TStationSlot *> &all,
              const cli::TStationTally &tally) override {
        {
            std::lock_guard lock(FBridge.FLock);
            // The rates of running jobs move without an event of their own.
            for (const cli::TStationSlot *slot : all)
                if (slot->State == cli::TSlotState::ssRunning)
                    FBridge.FRows[slot->Index] = RowOf(*slot);
            FBridge.FCount = std::make_unique<TStationCount>(CountOf(tally));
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
    void Finish(const std::vector<const cli::TStationSlot *> &all, const cli::TStationTally &tally,
                const std::string &retryLine) override {
        {
            std::lock_guard lock(FBridge.FLock);
            for (const cli::TStationSlot *slot : all)
                FBridge.FRows[slot->Index] = RowOf(*slot);
            FBridge.FCount = std::make_unique<TStationCount>(CountOf(tally));
            // The command the command line's summary gives, for a technician at the line.
            if (!retryLine.empty())
                FBridge.FNotes << "重试失败的端口：" + FromUtf8(retryLine);
        }
        FBridge.Post();
    }

private:
    void Changed(const cli::TStationSlot &slot) {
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
        FThread.join();
    }
}

cli::TStationView &TStationBridge::View() {
    return *FView;
}

void TStationBridge::Start(std::shared_ptr<TStationPlan> plan) {
    if (FThread.joinable())
        FThread.join(); // a station that has ended but whose Finished is still on its way
    FPlan = std::move(plan);
    FThread = std::thread([this, plan = FPlan] {
        std::ostringstream err;
        int status = 0;
        try {
            status = cli::RunStation(plan->Request, plan->Setup, *FView, plan->Queue, err);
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

void TStationBridge::Stop() {
    if (FPlan && FThread.joinable())
        FPlan->Queue.Push(Event(cli::TJobEventKind::jeHangUp));
}

void TStationBridge::Cancel() {
    if (FPlan && FThread.joinable())
        FPlan->Queue.Push(Event(cli::TJobEventKind::jeCancelRequest));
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
    {
        std::lock_guard lock(FLock);
        rows.swap(FRows);
        count.swap(FCount);
        notes.swap(FNotes);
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
}
