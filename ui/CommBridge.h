// The engine's observer for the windows: carries the worker's events to the GUI thread in the
// order sent and drops those of a job that is no longer the one being shown.
#pragma once

#include "CommObserver.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

class TCommBridge : public QObject, public qx715::TCommObserver {
    Q_OBJECT
public:
    TCommBridge(const QString &exeDir, QObject *parent = nullptr);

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
    void CommErrorText(const std::string &text) override;
    void CommDone() override;
    void CommFailed(std::int32_t result, std::int32_t errorCode) override;
    void CommTraceNotSaved(const std::string &path, const std::string &reason) override;

signals:
    // All emitted on the GUI thread, for the current job only (TraceNotSaved for any job).
    void Progress(std::int32_t done, std::int32_t total);
    void StatusText(const QString &text);
    void ErrorText(const QString &text);
    // The receiver must let the engine go on (DoneTaken) once it has shown the completion.
    void Done();
    void Failed(std::int32_t result, std::int32_t errorCode);
    void TraceNotSaved(const QString &path, const QString &reason);

private:
    template <class TEmit> void PostForJob(TEmit emitIt);

    const std::string FExeDir;
    std::mutex FSettingsLock;
    qx715::TLinkSettings FSettings;
    // Jobs run one after another and each opens with CommStarted, so the n-th StartJob and
    // the n-th CommStarted are the same job: the worker numbers its events with its count,
    // the GUI compares with its own.
    std::atomic<unsigned> FWorkerJob{0};
    unsigned FGuiJob = 0;
};
