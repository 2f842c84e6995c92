// The station's main loop: the watcher's and the probes' events and the engines' job events
// meet on one queue; everything about a slot changes on the main thread only.
#include "StationRunner.h"

#include "CommTypes.h"
#include "DeviceAnswer.h"
#include "DeviceProbe.h"
#include "ExitStatus.h"
#include "JobRunner.h"
#include "OpenRetry.h"
#include "PortHint.h"
#include "PortJob.h"
#include "PortOpen.h"
#include "PortWatch.h"
#include "ShellQuote.h"
#include "StationRecorder.h"
#include "StationTrace.h"
#include "Trace.h"

#include <atomic>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace qx715::cli {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr auto BUSY_TICK = milliseconds(100);
// While nothing runs only the per-hour figure moves; the station then sleeps.
constexpr auto IDLE_TICK = std::chrono::seconds(30);
// While the log cannot take its rows, the station wakes this often to try them again.
constexpr auto LOG_RETRY = std::chrono::seconds(1);

const char *const HELD_FOR_MAX = "the --max count was reached";
const char *const HELD_FOR_LOG = "the station log cannot be written";
const char *const HELD_FOR_STOP = "the station was stopping";

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

class TStation {
public:
    TStation(TJobRequest request, const TStationSetup &setup, TStationView &view,
             TEventQueue &queue, std::ostream &err)
        : FRequest(std::move(request)), FSetup(setup), FView(view), FQueue(queue), FErr(err),
          FRecorder(setup, view, err) {}
    ~TStation();

    int Run();

private:
    void Appeared(const TJobEvent &ev);
    // A slot for a device now present at path, shown as appeared.
    TStationSlot &NewSlot(const std::string &adapter, const std::string &path,
                          const std::string &device);
    void Gone(const std::string &name);
    void Probed(const TJobEvent &ev);
    void StartProbe(const TStationSlot &slot, TClock::time_point appeared, bool idle);
    void IdleProbes();
    void IdleProbed(const TJobEvent &ev);
    void JobEvent(const TJobEvent &ev);
    void CancelAll();
    void StartJob(TStationSlot &slot);
    void StartHeld();
    // The slot has an instrument that gets no job now.
    void Hold(TStationSlot &slot);
    void SlotEnded(TStationSlot &slot);
    bool LogKeeps() const { return FRecorder.Kept() > 0; }
    int ExitStatus() const;
    bool MayStart() const;
    bool Finished() const;
    std::string TraceFor(const std::string &adapter);
    TStationTally Tally() const;
    std::vector<const TStationSlot *> Slots() const;
    std::string RetryLine() const;

    TJobRequest FRequest;
    const TStationSetup &FSetup;
    TStationView &FView;
    TEventQueue &FQueue;
    std::ostream &FErr;
    std::deque<TStationSlot> FSlots;             // every device that appeared, in order
    std::map<std::string, std::size_t> FPresent; // adapter name -> its slot while plugged in
    std::map<std::size_t, std::unique_ptr<TPortJob>> FJobs;
    std::map<std::size_t, std::thread> FProbes;
    std::set<std::string> FTraceNames;
    std::atomic<bool> FStopping{false};
    TStationRecorder FRecorder;
    TClock::time_point FBegin = TClock::now();
    TClock::time_point FNextIdleProbe{};
};

TStation::~TStation() {
    FStopping = true;
    for (auto &[index, probe] : FProbes)
        probe.join();
}

bool TStation::MayStart() const {
    // A job whose row could not be written would leave an instrument without a true row.
    if (FStopping || LogKeeps())
        return false;
    if (FSetup.Max <= 0)
        return true;
    const TStationTally tally = Tally();
    int running = 0;
    for (const TStationSlot &slot : FSlots)
        running += slot.State == TSlotState::ssRunning;
    return tally.Done + running < FSetup.Max;
}

bool TStation::Finished() const {
    if (!FProbes.empty() || !FJobs.empty())
        return false;
    return FStopping || (FSetup.Max > 0 && Tally().Done >= FSetup.Max);
}

TStationTally TStation::Tally() const {
    TStationTally tally;
    for (const TStationSlot &slot : FSlots) {
        switch (slot.State) {
        case TSlotState::ssProbing:
        case TSlotState::ssRunning:
            ++tally.Running;
            break;
        case TSlotState::ssDone:
            ++tally.Done;
            break;
        case TSlotState::ssFailed:
        case TSlotState::ssUnplugged:
        case TSlotState::ssOpenFailed:
            ++tally.Failed;
            break;
        case TSlotState::ssNotInstrument:
        case TSlotState::ssNoAnswer:
            ++tally.NotInstrument;
            break;
        case TSlotState::ssHeld:
            break;
        }
    }
    // A rate from the first seconds would promise thousands an hour.
    const double hours = std::chrono::duration<double>(TClock::now() - FBegin).count() / 3600.0;
    tally.PerHour = hours >= 1.0 / 60 ? tally.Done / hours : -1;
    tally.LogKept = FRecorder.Kept();
    return tally;
}

std::vector<const TStationSlot *> TStation::Slots() const {
    std::vector<const TStationSlot *> slots;
    for (const TStationSlot &slot : FSlots)
        slots.push_back(&slot);
    return slots;
}

std::string TStation::TraceFor(const std::string &adapter) {
    const fs::path folder = fs::u8path(FSetup.TraceFolder);
    // A re-plug within the same second must not replace the trace of the job before.
    const std::string chosen = UniqueTraceName(
        StationTraceName(adapter, LocalTime(std::time(nullptr))), [&](const std::string &name) {
            std::error_code ec;
            return FTraceNames.count(name) > 0 || fs::exists(folder / fs::u8path(name), ec);
        });
    FTraceNames.insert(chosen);
    const std::u8string path = (folder / fs::u8path(chosen)).u8string();
    return {path.begin(), path.end()};
}

TStationSlot &TStation::NewSlot(const std::string &adapter, const std::string &path,
                                const std::string &device) {
    TStationSlot &slot = FSlots.emplace_back(); // a deque: the other slots stay where they are
    slot.Index = FSlots.size() - 1;
    slot.Adapter = adapter;
    slot.Path = path;
    slot.Device = device;
    slot.Row.Label = adapter;
    FPresent[adapter] = slot.Index;
    FView.Appeared(slot);
    return slot;
}

void TStation::Appeared(const TJobEvent &ev) {
    if (FPresent.count(ev.Text))
        Gone(ev.Text);
    TStationSlot &slot = NewSlot(ev.Text, ev.Detail, ev.Device);
    if (FStopping) {
        slot.State = TSlotState::ssHeld;
        slot.HoldReason = HELD_FOR_STOP;
        FView.Ended(slot);
        return;
    }
    StartProbe(slot, ev.At, false);
}

void TStation::StartProbe(const TStationSlot &slot, TClock::time_point appeared, bool idle) {
    FProbes[slot.Index] = std::thread([this, index = slot.Index, path = slot.Path, appeared, idle] {
        TJobEvent result;
        result.Kind = TJobEventKind::jeProbed;
        result.Index = index;
        result.B = idle ? 1 : 0;
        // Right after a plug the system may refuse the port for a moment.
        const TOpenRetryResult open = OpenWithRetry(
            [&] { return TryOpenPort(path); }, TOpenRetryRule{},
            [&] { return std::chrono::duration_cast<milliseconds>(TClock::now() - appeared); },
            [this](milliseconds pause) {
                const auto until = TClock::now() + pause;
                while (TClock::now() < until) {
                    if (FStopping)
                        return false;
                    std::this_thread::sleep_for(milliseconds(10));
                }
                return true;
            });
        if (open.Error) {
            result.A = static_cast<std::int32_t>(TProbeResult::prOpenFailed);
            result.Text = open.Error.message();
        } else if (NotASerialPort(path)) {
            // A link in the folder to a file or a folder: no device test can tell more.
            result.A = static_cast<std::int32_t>(TProbeResult::prOpenFailed);
            result.Text = NOT_A_SERIAL_PORT_TEXT;
        } else {
            const TProbe probe = ProbePort(path);
            result.A = static_cast<std::int32_t>(probe.Result);
            result.Text = probe.Detail;
            result.Bytes = probe.Answer;
        }
        FQueue.Push(std::move(result));
    });
}

void TStation::IdleProbes() {
    const TClock::time_point now = TClock::now();
    if (!FSetup.IdleProbe || FStopping || now < FNextIdleProbe)
        return;
    FNextIdleProbe = now + FSetup.IdleProbeGap;
    for (const auto &[adapter, index] : FPresent) {
        const TStationSlot &slot = FSlots[index];
        if (slot.IsOver() && slot.State != TSlotState::ssHeld && !FProbes.count(index))
            StartProbe(slot, now, true);
    }
}

void TStation::IdleProbed(const TJobEvent &ev) {
    TStationSlot &slot = FSlots[ev.Index];
    const auto result = static_cast<TProbeResult>(ev.A);
    const auto current = FPresent.find(slot.Adapter);
    if (!slot.Present || current == FPresent.end() || current->second != slot.Index)
        return;
    if (result == TProbeResult::prNoAnswer || result == TProbeResult::prOpenFailed) {
        slot.WentSilent = true;
        return;
    }
    const bool wasSilent = slot.WentSilent || slot.State == TSlotState::ssNoAnswer ||
                           slot.State == TSlotState::ssOpenFailed;
    if (result != TProbeResult::prInstrument || !wasSilent)
        return;
    // An instrument where none answered: the fixture holds a new one, which takes the port over.
    slot.Present = false;
    TStationSlot &next = NewSlot(slot.Adapter, slot.Path, slot.Device);
    next.DeviceAnswer = DeviceIdentity(ev.Bytes);
    if (MayStart())
        StartJob(next);
    else
        Hold(next);
}

void TStation::Hold(TStationSlot &slot) {
    slot.State = TSlotState::ssHeld;
    slot.HoldReason = FStopping ? HELD_FOR_STOP : LogKeeps() ? HELD_FOR_LOG : HELD_FOR_MAX;
    FView.Ended(slot);
}

void TStation::Gone(const std::string &name) {
    const auto it = FPresent.find(name);
    if (it == FPresent.end())
        return;
    TStationSlot &slot = FSlots[it->second];
    FPresent.erase(it);
    slot.Present = false;
    // Its reads fail anyway; the cancel ends the job without waiting out the attempts.
    if (slot.State == TSlotState::ssRunning)
        FJobs.at(slot.Index)->Engine.Cancel();
    FView.Gone(slot);
    // It leaves without a job: its row says why.
    if (slot.State == TSlotState::ssHeld)
        FRecorder.Log(slot);
}

void TStation::Probed(const TJobEvent &ev) {
    if (auto probe = FProbes.find(ev.Index); probe != FProbes.end()) {
        probe->second.join();
        FProbes.erase(probe);
    }
    if (ev.B == 1) {
        IdleProbed(ev);
        return;
    }
    TStationSlot &slot = FSlots[ev.Index];
    slot.DeviceAnswer = DeviceIdentity(ev.Bytes);
    switch (static_cast<TProbeResult>(ev.A)) {
    case TProbeResult::prInstrument:
        if (!slot.Present)
            slot.State = TSlotState::ssUnplugged;
        else if (MayStart()) {
            StartJob(slot);
            return;
        } else {
            Hold(slot);
            return;
        }
        break;
    case TProbeResult::prOther:
        slot.State = TSlotState::ssNotInstrument;
        break;
    case TProbeResult::prNoAnswer:
        slot.State = slot.Present ? TSlotState::ssNoAnswer : TSlotState::ssUnplugged;
        break;
    case TProbeResult::prOpenFailed:
        slot.State = slot.Present ? TSlotState::ssOpenFailed : TSlotState::ssUnplugged;
        slot.Detail = ev.Text;
        break;
    }
    SlotEnded(slot);
}

void TStation::StartJob(TStationSlot &slot) {
    TJobTarget target;
    target.Link = SerialTarget(slot.Path);
    target.Link.Label = slot.Adapter;
    target.TracePath = TraceFor(slot.Adapter);
    slot.State = TSlotState::ssRunning;
    slot.Row = TPortRow{};
    slot.Row.Label = slot.Adapter;
    slot.Row.DeviceName = target.Link.DeviceName;
    slot.Row.TracePath = target.TracePath;
    slot.Row.State = TRowState::rsRunning;
    slot.Row.Started = TClock::now();
    auto job = std::make_unique<TPortJob>(slot.Index, FQueue);
    job->Engine.StartJob(EngineRequest(FRequest, target, FSetup.BaudRate));
    FJobs[slot.Index] = std::move(job);
}

void TStation::StartHeld() {
    for (TStationSlot &slot : FSlots)
        if (slot.State == TSlotState::ssHeld && slot.Present && MayStart())
            StartJob(slot);
}

void TStation::JobEvent(const TJobEvent &ev) {
    const auto found = FJobs.find(ev.Index);
    if (found == FJobs.end())
        return;
    TStationSlot &slot = FSlots[ev.Index];
    TPortJob &job = *found->second;
    TPortRow &row = slot.Row;
    FollowJobEvent(row, job, ev);
    switch (ev.Kind) {
    case TJobEventKind::jeStarted:
        FView.Started(slot);
        break;
    case TJobEventKind::jeDeviceAnswer:
        slot.DeviceAnswer = DeviceIdentity(ev.Bytes);
        break;
    case TJobEventKind::jeProgress:
        FView.Progress(slot);
        break;
    case TJobEventKind::jeRetry:
        FView.Retry(slot, ev.Command, ev.Address, ev.Attempt);
        break;
    case TJobEventKind::jeWarning:
    case TJobEventKind::jeTraceNotSaved:
        FView.Note(FErr, JobWarningText(slot.Adapter, ev));
        break;
    case TJobEventKind::jeDone:
    case TJobEventKind::jeFailed: {
        TJobTarget target;
        target.Link = SerialTarget(slot.Path);
        target.Link.Label = slot.Adapter;
        EndRow(row, job, ev, FRequest.Job, target.Link, FSetup.BaudRate);
        slot.State = row.State == TRowState::rsDone ? TSlotState::ssDone
                     : slot.Present                 ? TSlotState::ssFailed
                                                    : TSlotState::ssUnplugged;
        // The station's own cancel ended it; the cause is the pulled device, which the
        // instrument not answering describes, not the operator.
        if (slot.State == TSlotState::ssUnplugged && !slot.Cancelled) {
            row.Code = ERR_COMMUNICATION;
            row.ErrorText = PORT_WENT_AWAY_TEXT;
            row.Hint.clear();
            row.ExitStatus = JobExitStatus(JOB_RESULT_ERROR, ERR_COMMUNICATION);
        }
        // The engine has parked: it goes now, before anything new starts.
        FJobs.erase(found);
        SlotEnded(slot);
        StartHeld();
        break;
    }
    default:
        break;
    }
}

void TStation::SlotEnded(TStationSlot &slot) {
    FView.Ended(slot);
    FRecorder.Log(slot);
}

void TStation::CancelAll() {
    FStopping = true;
    for (auto &[index, job] : FJobs) {
        FSlots[index].Cancelled = true;
        job->Engine.Cancel();
    }
}

std::string TStation::RetryLine() const {
    // A port whose last device went through after a failure needs no retry.
    std::vector<std::string> ports;
    std::map<std::string, bool> failedNow;
    for (const TStationSlot &slot : FSlots) {
        if (slot.State == TSlotState::ssHeld)
            continue;
        if (!failedNow.count(slot.Path))
            ports.push_back(slot.Path);
        failedNow[slot.Path] = slot.JobFailed() || slot.State == TSlotState::ssOpenFailed;
    }
    std::vector<std::string> args = FSetup.RetryBase;
    for (const std::string &port : ports)
        if (failedNow[port]) {
            args.push_back("--port");
            args.push_back(port);
        }
    return args.size() > FSetup.RetryBase.size() ? ShellCommand(args) : std::string();
}

int TStation::Run() {
    // The part files of a station killed before: its jobs' names never come again.
    RemoveStaleTraceParts(FSetup.TraceFolder);
    TPortWatch watch(FSetup.Folder);
    watch.Start([this](const TPortEvent &event) {
        TJobEvent ev;
        ev.Kind = event.Kind == TPortEvent::EKind::Gone ? TJobEventKind::jePortGone
                                                        : TJobEventKind::jePortAppeared;
        ev.Text = event.Name;
        ev.Detail = event.Path;
        ev.Device = event.Device;
        FQueue.Push(std::move(ev));
    });
    // The operator sees at once that the station waits.
    FView.Tick(Slots(), Tally());
    bool eventCame = false;
    while (!Finished()) {
        TJobEvent ev;
        // One more short tick after an event: a view that held back a redraw gets it in.
        const bool busy = !FProbes.empty() || !FJobs.empty() || eventCame;
        TClock::duration wait = busy ? BUSY_TICK : IDLE_TICK;
        if (FSetup.IdleProbe)
            wait = std::min<TClock::duration>(
                wait, std::max<TClock::duration>(FNextIdleProbe - TClock::now(), BUSY_TICK));
        if (LogKeeps())
            wait = std::min<TClock::duration>(wait, LOG_RETRY);
        eventCame = FQueue.WaitPop(ev, wait);
        if (eventCame) {
            switch (ev.Kind) {
            case TJobEventKind::jeCancelRequest:
                CancelAll();
                break;
            case TJobEventKind::jeHangUp:
                // Nobody sees the station any more: the running jobs end as they would, then it
                // stops, rather than hold the ports for a station nobody can stop.
                FStopping = true;
                break;
            case TJobEventKind::jeResize:
                break; // the tick below draws the view anew
            case TJobEventKind::jePortAppeared:
                Appeared(ev);
                break;
            case TJobEventKind::jePortGone:
                Gone(ev.Text);
                break;
            case TJobEventKind::jeProbed:
                Probed(ev);
                break;
            default:
                JobEvent(ev);
                break;
            }
        }
        IdleProbes();
        if (FRecorder.Retry())
            StartHeld();
        FView.Tick(Slots(), Tally());
    }
    watch.Stop();
    // Every device that appeared has its row: the instruments that got no job too.
    for (TStationSlot &slot : FSlots)
        if (slot.State == TSlotState::ssHeld)
            FRecorder.Log(slot);
    FRecorder.LastTry();
    FView.Finish(Slots(), Tally(), RetryLine());
    FRecorder.PrintKept();
    return ExitStatus();
}

int TStation::ExitStatus() const {
    // The record first: a shift whose log lacks rows must not pass for a good one.
    if (LogKeeps())
        return EXIT_LOG_ROWS_LOST;
    // --max N met: the failures on the way are in the log and the summary.
    if (FSetup.Max > 0 && Tally().Done >= FSetup.Max)
        return EXIT_OK;
    for (const TStationSlot &slot : FSlots)
        if (slot.JobFailed())
            return slot.Row.ExitStatus != EXIT_OK
                       ? slot.Row.ExitStatus
                       : JobExitStatus(JOB_RESULT_ERROR, ERR_COMMUNICATION);
    return EXIT_OK;
}

} // namespace

int RunStation(TJobRequest request, const TStationSetup &setup, TStationView &view,
               TEventQueue &queue, std::ostream &err) {
    TStation station(std::move(request), setup, view, queue, err);
    return station.Run();
}

} // namespace qx715::cli
