// Worker events handed to the GUI thread as queued calls on the bridge.
#include "CommBridge.h"

#include "CommThread.h"

#include <QFile>
#include <QMetaObject>

TCommBridge::TCommBridge(const QString &exeDir, QObject *parent)
    : QObject(parent), FExeDir(QFile::encodeName(exeDir).toStdString()) {}

void TCommBridge::SetLinkSettings(const qx715::TLinkSettings &settings) {
    std::lock_guard<std::mutex> lock(FSettingsLock);
    FSettings = settings;
}

void TCommBridge::BeginJob() {
    ++FGuiJob;
}

qx715::TLinkSettings TCommBridge::CommSettings() {
    std::lock_guard<std::mutex> lock(FSettingsLock);
    return FSettings;
}

std::string TCommBridge::CommExeDir() {
    return FExeDir;
}

void TCommBridge::CommStarted() {
    ++FWorkerJob;
    FErrorText.clear();
    PostForJob([this] { emit Started(); });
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

void TCommBridge::ReleaseWorker() {
    if (FEngine)
        FEngine->DoneTaken();
}

void TCommBridge::CommProgress(std::int32_t done, std::int32_t total) {
    PostForJob([this, done, total] { emit Progress(done, total); });
}

void TCommBridge::CommStatusText(const std::string &text) {
    PostForJob([this, t = QString::fromStdString(text)] { emit StatusText(t); });
}

void TCommBridge::CommWarning(const std::string &text) {
    PostForJob([this, t = QString::fromStdString(text)] { emit Warning(t); });
}

void TCommBridge::CommErrorText(const std::string &text) {
    // Always followed by the job's CommFailed, which carries it.
    FErrorText = text;
}

void TCommBridge::CommDone() {
    // A stale done is not passed on: StartJob of the newer job has already taken it.
    PostForJob([this] {
        emit Done();
        ReleaseWorker();
    });
}

void TCommBridge::CommFailed(std::int32_t result, std::int32_t errorCode) {
    PostForJob([this, result, errorCode, t = QString::fromStdString(FErrorText)] {
        emit Failed(result, errorCode, t);
        ReleaseWorker();
    });
    FErrorText.clear();
}

void TCommBridge::CommTraceNotSaved(const std::string &path, const std::string &reason) {
    QMetaObject::invokeMethod(
        this,
        [this, p = QFile::decodeName(path.c_str()), r = QString::fromStdString(reason)] {
            emit TraceNotSaved(p, r);
        },
        Qt::QueuedConnection);
}
