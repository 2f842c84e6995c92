// The engine's sink for the windows: posts the worker's events to the GUI thread in the order
// sent and drops those of a job that is no longer the one being shown.
#pragma once

#include "link/engine/JobSink.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>

class TCommBridge : public QObject, public qx715::TJobSink {
    Q_OBJECT
public:
    explicit TCommBridge(QObject *parent = nullptr);

    // GUI thread, right before StartJob: from now on only the job about to start counts.
    void BeginJob();

    // Worker thread. Returns from a job's success once the receivers of Done have run on the
    // GUI thread (or the engine has abandoned the end), so the worker parks only then; a
    // failure is posted and returns at once.
    void JobEvent(const qx715::TJobEvent &event) override;

signals:
    // All emitted on the GUI thread, for the current job only (TraceNotSaved for any job).
    void Started();
    void Progress(std::int32_t done, std::int32_t total);
    void StatusText(const QString &text);
    void Warning(const QString &text);
    void TraceNotSaved(const QString &path, const QString &reason);
    // The worker is released when the receivers have run.
    void Done();
    // causeKind: a qx715::TCauseKind; causeSubject: the file, port or peer it concerned;
    // causeRate: the rate a port refused.
    void Failed(std::int32_t result, std::int32_t errorCode, const QString &text, int causeKind,
                const QString &causeSubject, std::int32_t causeRate);

private:
    template <class TEmit> void PostForJob(TEmit emitIt);
    // Posts the end and waits until it has been emitted or dropped, or until abandoned.
    void HandOver(const std::function<void()> &emitIt, const std::stop_token &abandoned);

    // Jobs run one after another and each opens with its started event, so the n-th StartJob
    // and the n-th started event are the same job: the worker numbers its events with its
    // count, the GUI compares with its own.
    std::atomic<unsigned> FWorkerJob{0};
    unsigned FGuiJob = 0;
};
