// The station's loop: the watcher's and the probes' events and the engines' job events meet on
// one queue, the state machine decides, and this carries out its actions: probes, engines, the
// log's rows, the view.
#include "station/StationRunner.h"

#include "link/protocol/CommTypes.h"
#include "link/trace/LocalTime.h"
#include "link/trace/Trace.h"
#include "link/transport/PortWatch.h"
#include "station/DeviceProbe.h"
#include "station/PortJob.h"
#include "station/ProbeObserver.h"
#include "station/StationSetupCheck.h"
#include "station/StationTrace.h"
#include "station/platform/PortHint.h"
#include "station/platform/PortOpen.h"
#include "station/record/StationRecorder.h"
#include "station/rules/ExitStatus.h"
#include "station/rules/StationMachine.h"
#include "station/text/ShellQuote.h"

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace qx715 {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr auto BUSY_TICK = milliseconds(100);
// While nothing runs only the per-hour figure moves: a view that redraws on its own sees it move
// every second; for the others the station sleeps.
constexpr auto IDLE_TICK = std::chrono::seconds(1);
constexpr auto IDLE_SLEEP = std::chrono::seconds(30);
// While the log cannot take its rows, the station wakes this often to try them again; while
// the watched folder is missing, to look for it.
constexpr auto LOG_RETRY = std::chrono::seconds(1);

std::tm LocalNow() {
    std::tm tm{};
    PlatformLocalTime(std::time(nullptr), tm);
    return tm;
}

TStationRules RulesOf(const TStationSetup &setup) {
    TStationRules rules;
    rules.Max = setup.Max;
    rules.IdleProbe = setup.IdleProbe;
    rules.IdleProbeGap = setup.IdleProbeGap;
    rules.ProbeFirst = setup.Targets.empty() || setup.ProbeTargets;
    rules.EndWhenAllOver = !setup.Targets.empty() && !setup.ProbeTargets;
    rules.StopWaitsForStart = setup.StopWaitsForStart;
    return rules;
}

class TStationRunner {
public:
    TStationRunner(TJobRequest request, const TStationSetup &setup, TStationView &view,
                   TEventQueue &queue, std::ostream &err)
        : FRequest(std::move(request)), FSetup(setup), FView(view), FQueue(queue), FErr(err),
          FMachine(RulesOf(setup), TClock::now()), FRecorder(setup, view, err) {}

    int Run();

private:
    void Handle(const TStationEvent &event);
    void Do(const TStationActions &actions);
    // Tries the port's open and tells the machine how it went.
    void TryOpen(const TOpenAction &action);
    void Probe(const TProbeAction &action);
    void Start(std::size_t index);
    void Show(const TShowAction &action);
    void Log(std::size_t index);
    std::string TraceFor(const std::string &adapter);
    const TStationTarget *TargetOf(const TStationSlot &slot) const;
    TLinkSettings LinkOf(const TStationSlot &slot) const;
    std::vector<const TStationSlot *> Slots() const;
    std::string RetryLine() const;
    TStationTally Tally() const;
    // The watched folder came or went: the operator is told, and the views' tally says it.
    void LookAtFolder();

    TJobRequest FRequest;
    const TStationSetup &FSetup;
    TStationView &FView;
    TEventQueue &FQueue;
    std::ostream &FErr;
    TStationMachine FMachine;
    TStationRecorder FRecorder;
    std::map<std::size_t, std::unique_ptr<TPortJob>> FJobs;
    std::map<std::size_t, std::unique_ptr<TProbeJob>> FProbes;
    std::set<std::string> FTraceNames;
    unsigned FStopAsked = 0; // the window's latest stop
    unsigned FStopTold = 0;  // the latest the view heard has taken effect
    bool FFolderMissing = false;
};

TStationTally TStationRunner::Tally() const {
    TStationTally tally = FMachine.Tally(TClock::now());
    tally.LogKept = FRecorder.Kept();
    if (FFolderMissing)
        tally.MissingFolder = FSetup.Folder;
    tally.DbUnsent = FRecorder.Unsent();
    return tally;
}

void TStationRunner::LookAtFolder() {
    // The registry's list (Windows, which names no default folder) has no folder, whatever
    // was given; a fixed list watches none.
    if (!FSetup.Targets.empty() || FSetup.Folder.empty() || DefaultPortWatchFolder().empty())
        return;
    const bool missing = !WatchFolderPresent(FSetup.Folder);
    if (missing == FFolderMissing)
        return;
    FFolderMissing = missing;
    TStationWarning warning;
    warning.Kind =
        missing ? TStationWarningKind::swWatchWaiting : TStationWarningKind::swWatchFound;
    warning.Subject = FSetup.Folder;
    FView.Warn(FErr, warning);
}

std::vector<const TStationSlot *> TStationRunner::Slots() const {
    std::vector<const TStationSlot *> slots;
    for (const TStationSlot &slot : FMachine.Slots())
        slots.push_back(&slot);
    return slots;
}

std::string TStationRunner::TraceFor(const std::string &adapter) {
    const fs::path folder = fs::u8path(FSetup.TraceFolder);
    // A re-plug within the same second must not replace the trace of the job before.
    const std::string chosen =
        UniqueTraceName(StationTraceName(adapter, LocalNow()), [&](const std::string &name) {
            std::error_code ec;
            return FTraceNames.count(name) > 0 || fs::exists(folder / fs::u8path(name), ec);
        });
    FTraceNames.insert(chosen);
    const std::u8string path = (folder / fs::u8path(chosen)).u8string();
    return {path.begin(), path.end()};
}

void TStationRunner::Do(const TStationActions &actions) {
    for (const TStationAction &action : actions)
        std::visit(
            [this](const auto &a) {
                using T = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<T, TOpenAction>)
                    TryOpen(a);
                else if constexpr (std::is_same_v<T, TProbeAction>)
                    Probe(a);
                else if constexpr (std::is_same_v<T, TStartAction>)
                    Start(a.Index);
                else if constexpr (std::is_same_v<T, TCancelAction>)
                    FJobs.at(a.Index)->Engine.Cancel();
                else if constexpr (std::is_same_v<T, TLogAction>)
                    Log(a.Index);
                else
                    Show(a);
            },
            action);
}

void TStationRunner::Log(std::size_t index) {
    FRecorder.Log(FMachine.Slots()[index]);
    Do(FMachine.LogKept(FRecorder.Kept()));
}

void TStationRunner::Show(const TShowAction &action) {
    const TStationSlot &slot = FMachine.Slots()[action.Index];
    switch (action.Kind) {
    case TShowKind::skAppeared:
        FView.Appeared(slot);
        break;
    case TShowKind::skGone:
        FView.Gone(slot);
        break;
    case TShowKind::skStarted:
        FView.Started(slot);
        break;
    case TShowKind::skProgress:
        FView.Progress(slot);
        break;
    case TShowKind::skRetry:
        // The engine still makes its attempts on a port that went away; announcing them would
        // only hold the real cause back.
        if (const auto *retry = std::get_if<TJobRetry>(&action.Event);
            retry && !PortGone(LinkOf(slot)))
            FView.Retry(slot, *retry);
        break;
    case TShowKind::skWarning:
        if (const auto warning = JobWarningOf(slot.Adapter, slot.Row.TracePath, action.Event))
            FView.Warn(FErr, *warning);
        break;
    case TShowKind::skEnded:
        FView.Ended(slot);
        break;
    }
}

void TStationRunner::TryOpen(const TOpenAction &action) {
    // Right after a plug the system may refuse the port for a moment; the machine decides
    // whether and when it is tried again, while the other ports go on.
    TOpenTried tried{action.Index, {}, TryOpenPort(action.Path), false, {}};
    tried.At = TClock::now();
    if (tried.Error) {
        tried.Detail = tried.Error.message();
    } else if (NotASerialPort(action.Path)) {
        // A link in the folder to a file or a folder: no device test can tell more.
        tried.NotSerial = true;
        tried.Detail = NOT_A_SERIAL_PORT_TEXT;
    }
    Do(FMachine.OpenTried(tried));
}

void TStationRunner::Probe(const TProbeAction &action) {
    auto probe = std::make_unique<TProbeJob>(action.Index, action.Idle, action.Path, FQueue);
    probe->Engine.StartJob(ProbeRequest(action.Path));
    FProbes[action.Index] = std::move(probe);
}

const TStationTarget *TStationRunner::TargetOf(const TStationSlot &slot) const {
    return slot.Target ? &FSetup.Targets.at(*slot.Target) : nullptr;
}

TLinkSettings TStationRunner::LinkOf(const TStationSlot &slot) const {
    if (const TStationTarget *target = TargetOf(slot))
        return target->Link;
    TLinkSettings link;
    link.PortName = slot.Path;
    return link;
}

void TStationRunner::Start(std::size_t index) {
    const TStationSlot &slot = FMachine.Slots()[index];
    const TStationTarget *target = FSetup.ProbeTargets ? nullptr : TargetOf(slot);
    const std::string trace = target ? target->TracePath : TraceFor(slot.Adapter);
    FMachine.SetTrace(index, trace);
    auto job = std::make_unique<TPortJob>(index, FQueue);
    job->Observer.SetProgressNeed(FView.ProgressNeed());
    job->Engine.StartJob(EngineRequest(FRequest, LinkOf(slot), trace, FSetup.BaudRate));
    FJobs[index] = std::move(job);
}

void TStationRunner::Handle(const TStationEvent &event) {
    std::visit(
        [this](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, TPortJobEvent>) {
                const auto job = FJobs.find(e.Index);
                if (job == FJobs.end())
                    return;
                if (!IsJobEnd(e.Event)) {
                    Do(FMachine.JobEvent(e));
                    return;
                }
                TPortRow row = FMachine.Slots()[e.Index].Row;
                EndRow(row, e.Event, e.At, FRequest.Job, LinkOf(FMachine.Slots()[e.Index]),
                       FSetup.BaudRate);
                // The engine has parked: it goes now, before anything new starts.
                FJobs.erase(job);
                Do(FMachine.JobEvent(e, row));
            } else if constexpr (std::is_same_v<T, TProbed>) {
                // The probe's engine has parked: it goes before the port is opened again.
                FProbes.erase(e.Index);
                Do(FMachine.Probed(e));
            } else if constexpr (std::is_same_v<T, TPortAppeared>) {
                Do(FMachine.Appeared(e));
            } else if constexpr (std::is_same_v<T, TPortGone>) {
                Do(FMachine.Gone(e));
            } else if constexpr (std::is_same_v<T, TCancelAsked>) {
                FStopAsked = e.Stop;
                Do(FMachine.CancelAsked());
            } else if constexpr (std::is_same_v<T, TStopAsked>) {
                FStopAsked = e.Stop;
                Do(FMachine.StopAsked());
            } else if constexpr (std::is_same_v<T, TStartAsked>) {
                Do(FMachine.StartAsked());
            } else if constexpr (std::is_same_v<T, TEndAsked>) {
                Do(FMachine.EndAsked());
            } else {
                static_assert(std::is_same_v<T, TResized>, "every event is handled");
                // The tick after it draws the view anew.
            }
        },
        event);
}

std::string TStationRunner::RetryLine() const {
    std::vector<std::string> args = FSetup.RetryBase;
    for (std::size_t index : FMachine.RetrySlots()) {
        const TStationSlot &slot = FMachine.Slots()[index];
        const TStationTarget *target = TargetOf(slot);
        args.push_back(target ? RetryOptionOf(*target) : "--port");
        args.push_back(target ? target->Label : slot.Path);
    }
    // No command to repeat (a window), or nothing failed: no line.
    const bool any = !FSetup.RetryBase.empty() && args.size() > FSetup.RetryBase.size();
    return any ? ShellCommand(args) : std::string();
}

int TStationRunner::Run() {
    if (!FSetup.NewRunWhy.empty())
        FRecorder.NewRun(FSetup.NewRunWhy);
    std::unique_ptr<TPortWatcher> watch;
    if (FSetup.Targets.empty()) {
        // The part files of a station killed before: its jobs' names never come again.
        RemoveStaleTraceParts(FSetup.TraceFolder);
        watch = FSetup.Watcher ? FSetup.Watcher() : std::make_unique<TPortWatch>(FSetup.Folder);
        watch->Start([this](const TPortEvent &event) {
            if (event.Kind == TPortEvent::TKind::pkGone)
                FQueue.Push(TPortGone{event.Name});
            else
                FQueue.Push(TPortAppeared{event.Name, event.Path, event.Device, TClock::now(), {}});
        });
    }
    for (std::size_t i = 0; i < FSetup.Targets.size(); ++i) {
        const TStationTarget &target = FSetup.Targets[i];
        Do(FMachine.Appeared(
            TPortAppeared{target.Label, target.Link.IsUdp() ? target.Label : target.Link.PortName,
                          "", TClock::now(), i}));
    }
    LookAtFolder();
    // The operator sees at once that the station waits.
    FView.Tick(Slots(), Tally());
    bool eventCame = false;
    while (!FMachine.Finished()) {
        // One more short tick after an event: a view that held back a redraw gets it in.
        const bool busy = FMachine.Busy() || eventCame;
        TClock::duration wait = !FView.Ticks() ? IDLE_SLEEP : busy ? BUSY_TICK : IDLE_TICK;
        const TClock::time_point now = TClock::now();
        if (const auto wake = FMachine.NextWake(now); wake != TClock::time_point::max())
            wait = std::min<TClock::duration>(wait, wake - now);
        if (FMachine.LogKeeps() || FFolderMissing || FRecorder.Unsent() > 0)
            wait = std::min<TClock::duration>(wait, LOG_RETRY);
        TStationEvent event;
        eventCame = FQueue.WaitPop(event, wait);
        if (eventCame)
            Handle(event);
        Do(FMachine.Tick(TClock::now()));
        if (FRecorder.Kept() > 0) {
            FRecorder.Retry();
            Do(FMachine.LogKept(FRecorder.Kept()));
        }
        FRecorder.ShowDbNotes();
        LookAtFolder();
        FView.Tick(Slots(), Tally());
        if (FMachine.Stopped() && FStopTold != FStopAsked) {
            FStopTold = FStopAsked;
            FView.Stopped(FStopTold);
        }
    }
    if (watch)
        watch->Stop();
    Do(FMachine.Finishing());
    FRecorder.LastTry();
    Do(FMachine.LogKept(FRecorder.Kept()));
    FRecorder.FinishDb();
    FView.Finish(Slots(), Tally(), RetryLine());
    FRecorder.TellKept();
    const int status = FMachine.ExitStatus();
    return status != EXIT_LOG_ROWS_LOST && FRecorder.Unsent() > 0 ? EXIT_DB_ROWS_UNSENT : status;
}

} // namespace

int RunStation(TJobRequest request, const TStationSetup &setup, TStationView &view,
               TEventQueue &queue, std::ostream &err) {
    TStationRunner station(std::move(request), setup, view, queue, err);
    return station.Run();
}

} // namespace qx715
