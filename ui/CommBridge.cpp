// Worker events handed to the GUI thread as queued calls on the bridge.
#include "ui/CommBridge.h"

#include <QFile>
#include <QMetaObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>

namespace {

// Set on the GUI thread once the end has been emitted (or dropped); shared, since an
// abandoned worker leaves before the queued call runs.
struct TTaken {
    std::mutex Lock;
    std::condition_variable_any Cond;
    bool Done = false;
};

} // namespace

TCommBridge::TCommBridge(QObject *parent) : QObject(parent) {}

void TCommBridge::BeginJob() {
    ++FGuiJob;
}

template <class TEmit> void TCommBridge::PostForJob(TEmit emitIt) {
    const unsigned job = FWorkerJob.load();
    // Queued calls to one receiver from one thread run in the order posted.
    QMetaObject::invokeMethod(
        this,
        [this, job, emitIt] {
            if (job == FGuiJob)
                emitIt();
        },
        Qt::QueuedConnection);
}

void TCommBridge::HandOver(const std::function<void()> &emitIt, const std::stop_token &abandoned) {
    auto taken = std::make_shared<TTaken>();
    const unsigned job = FWorkerJob.load();
    // A stale end is not passed on: the newer job's StartJob has already abandoned it.
    QMetaObject::invokeMethod(
        this,
        [this, job, emitIt, taken] {
            if (job == FGuiJob)
                emitIt();
            {
                std::lock_guard<std::mutex> lock(taken->Lock);
                taken->Done = true;
            }
            taken->Cond.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(taken->Lock);
    taken->Cond.wait(lock, abandoned, [&taken] { return taken->Done; });
}

void TCommBridge::JobEvent(const qx715::TJobEvent &event) {
    using namespace qx715;
    std::visit(
        [this](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, TJobStarted>) {
                ++FWorkerJob;
                PostForJob([this] { emit Started(); });
            } else if constexpr (std::is_same_v<T, TJobProgress>) {
                PostForJob([this, done = e.Done, total = e.Total] { emit Progress(done, total); });
            } else if constexpr (std::is_same_v<T, TJobStatusText>) {
                PostForJob([this, t = QString::fromStdString(e.Text)] { emit StatusText(t); });
            } else if constexpr (std::is_same_v<T, TJobWarning>) {
                PostForJob([this, t = QString::fromStdString(e.Text)] { emit Warning(t); });
            } else if constexpr (std::is_same_v<T, TJobTraceNotSaved>) {
                QMetaObject::invokeMethod(
                    this,
                    [this, p = QFile::decodeName(e.Path.c_str()),
                     r = QString::fromStdString(e.Reason)] { emit TraceNotSaved(p, r); },
                    Qt::QueuedConnection);
            } else if constexpr (std::is_same_v<T, TJobDone>) {
                HandOver([this] { emit Done(); }, e.Abandoned);
            } else if constexpr (std::is_same_v<T, TJobFailed>) {
                // Posted, and the worker goes on at once: only a success waits to be shown.
                PostForJob(
                    [this, result = e.Result, code = e.ErrorCode,
                     t = QString::fromStdString(e.Text), kind = static_cast<int>(e.Cause.Kind),
                     subject = QFile::decodeName(e.Cause.Subject.c_str()),
                     rate = e.Cause.Rate] { emit Failed(result, code, t, kind, subject, rate); });
            } else {
                // The acknowledgements, retries and files sent have no use in the windows.
                static_assert(std::is_same_v<T, TJobRateChangeSent> ||
                              std::is_same_v<T, TJobRetry> || std::is_same_v<T, TJobFileSent> ||
                              std::is_same_v<T, TJobDeviceAnswer>);
            }
        },
        event);
}
