// The engine's observer for the windows: carries the worker's events to the GUI thread in the
// order sent and drops those of a job that is no longer the one being shown.
#pragma once

#include "CommObserver.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qx715 {
class TCommThread;
}

class TCommBridge : public QObject, public qx715::TCommObserver {
    Q_OBJECT
public:
    TCommBridge(const QString &exeDir, QObject *parent = nullptr);

    // GUI thread: the engine this bridge observes, released by the bridge once a job's end
    // has been handled; null before the engine goes.
    void SetEngine(qx715::TCommThread *engine) { FEngine = engine; }
    // GUI thread: what the next job reads at its start.
    void SetLinkSettings(const qx715::TLinkSettings &settings);
    // GUI thread, right before StartJob: from now on only the job about to start counts.
    void BeginJob();

    // Worker thread.
    qx715::TLinkSettings CommSettings() override;
    std::string CommExeDir() override;
    void CommStarted() override;
    void CommProgress(std::int32_t done, std::int32_t total) override;
    void CommStatusText(const std::string &text) override;
    void CommWarning(const std::string &text) override;
    void CommErrorText(const std::string &text) override;
    void CommDone() override;
    void CommFailed(std::int32_t result, std::int32_t errorCode) override;
    void CommTraceNotSaved(const std::string &path, const std::string &reason) override;

signals:
    // All emitted on the GUI thread, for the current job only (TraceNotSaved for any job).
    void Started();
    void Progress(std::int32_t done, std::int32_t total);
    void StatusText(const QString &text);
    void Warning(const QString &text);
    void TraceNotSaved(const QString &path, const QString &reason);
    // The worker is released when the receivers have run.
    void Done();
    void Failed(std::int32_t result, std::int32_t errorCode, const QString &text);

private:
    template <class TEmit> void PostForJob(TEmit emitIt);
    // GUI thread, after a job's end has been emitted: the worker may park.
    void ReleaseWorker();

    const std::string FExeDir;
    qx715::TCommThread *FEngine = nullptr;
    std::mutex FSettingsLock;
    qx715::TLinkSettings FSettings;
    // Worker thread: the failing job's text until its CommFailed comes.
    std::string FErrorText;
    // Jobs run one after another and each opens with CommStarted, so the n-th StartJob and
    // the n-th CommStarted are the same job: the worker numbers its events with its count,
    // the GUI compares with its own.
    std::atomic<unsigned> FWorkerJob{0};
    unsigned FGuiJob = 0;
};
