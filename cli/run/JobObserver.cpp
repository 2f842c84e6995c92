// Forwards engine notifications from the worker thread to the command line's main thread.
#include "JobObserver.h"

#include "CommThread.h"

namespace qx715::cli {

TJobObserver::TJobObserver(std::size_t index, TLinkSettings settings, std::string tracePath,
                           TEventQueue &queue)
    : FIndex(index), FSettings(std::move(settings)), FTracePath(std::move(tracePath)),
      FQueue(queue) {}

TJobEvent TJobObserver::Make(TJobEventKind kind) const {
    TJobEvent event;
    event.Kind = kind;
    event.Index = FIndex;
    return event;
}

TLinkSettings TJobObserver::CommSettings() {
    return FSettings;
}

// The command line has no program folder of its own; its traces go where --trace says.
std::string TJobObserver::CommExeDir() {
    return "./";
}

std::string TJobObserver::CommTracePath() {
    return FTracePath;
}

void TJobObserver::CommStarted() {
    FQueue.Push(Make(TJobEventKind::jeStarted));
}

void TJobObserver::CommProgress(std::int32_t done, std::int32_t total) {
    TJobEvent event = Make(TJobEventKind::jeProgress);
    event.A = done;
    event.B = total;
    FQueue.Push(std::move(event));
}

void TJobObserver::CommAcknowledged(std::int32_t done, std::int32_t) {
    const std::int32_t now = FAckedNow.load(std::memory_order_relaxed);
    // A smaller count starts the next transfer of the job.
    if (done < now)
        FAckedBefore.store(FAckedBefore.load(std::memory_order_relaxed) + now,
                           std::memory_order_relaxed);
    FAckedNow.store(done, std::memory_order_relaxed);
}

std::int64_t TJobObserver::Acknowledged() const {
    return FAckedBefore.load(std::memory_order_relaxed) + FAckedNow.load(std::memory_order_relaxed);
}

void TJobObserver::CommStatusText(const std::string &text) {
    TJobEvent event = Make(TJobEventKind::jeStatus);
    event.Text = text;
    FQueue.Push(std::move(event));
}

void TJobObserver::CommErrorText(const std::string &text) {
    TJobEvent event = Make(TJobEventKind::jeErrorText);
    event.Text = text;
    FQueue.Push(std::move(event));
}

void TJobObserver::CommDone() {
    FQueue.Push(Make(TJobEventKind::jeDone));
    // Nothing of the outcome needs the worker held back: let it park at once.
    if (TCommThread *engine = FEngine.load())
        engine->DoneTaken();
}

void TJobObserver::CommFailed(std::int32_t result, std::int32_t errorCode) {
    TJobEvent event = Make(TJobEventKind::jeFailed);
    event.A = result;
    event.B = errorCode;
    FQueue.Push(std::move(event));
}

void TJobObserver::CommTraceNotSaved(const std::string &path, const std::string &reason) {
    TJobEvent event = Make(TJobEventKind::jeTraceNotSaved);
    event.Text = path;
    event.Detail = reason;
    FQueue.Push(std::move(event));
}

void TJobObserver::CommWarning(const std::string &text) {
    TJobEvent event = Make(TJobEventKind::jeWarning);
    event.Text = text;
    FQueue.Push(std::move(event));
}

void TJobObserver::CommRetry(std::uint16_t command, std::uint32_t address, int attempt) {
    TJobEvent event = Make(TJobEventKind::jeRetry);
    event.Command = command;
    event.Address = address;
    event.Attempt = attempt;
    FQueue.Push(std::move(event));
}

} // namespace qx715::cli
