// The engine's observer for one port: turns every call into an event on the shared queue.
#pragma once

#include "CommObserver.h"
#include "JobEvents.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace qx715 {
class TCommThread;
}

namespace qx715::cli {

class TJobObserver : public TCommObserver {
public:
    TJobObserver(std::size_t index, TLinkSettings settings, std::string tracePath,
                 TEventQueue &queue);
    // The engine whose done this observer acknowledges; set before its StartJob.
    void SetEngine(TCommThread *engine) { FEngine = engine; }

    // Bytes the instrument acknowledged over the whole job; read once the job has ended.
    std::int64_t Acknowledged() const;

    TLinkSettings CommSettings() override;
    std::string CommExeDir() override;
    std::string CommTracePath() override;
    void CommStarted() override;
    void CommProgress(std::int32_t done, std::int32_t total) override;
    void CommAcknowledged(std::int32_t done, std::int32_t total) override;
    void CommStatusText(const std::string &text) override;
    void CommErrorText(const std::string &text) override;
    void CommDone() override;
    void CommFailed(std::int32_t result, std::int32_t errorCode) override;
    void CommTraceNotSaved(const std::string &path, const std::string &reason) override;
    void CommRetry(std::uint16_t command, std::uint32_t address, int attempt) override;
    void CommWarning(const std::string &text) override;

private:
    TJobEvent Make(TJobEventKind kind) const;

    const std::size_t FIndex;
    const TLinkSettings FSettings;
    const std::string FTracePath;
    TEventQueue &FQueue;
    std::atomic<TCommThread *> FEngine{nullptr};
    // Written by the worker only; the end event's queue orders them before the reader.
    std::atomic<std::int32_t> FAckedNow{0};
    std::atomic<std::int64_t> FAckedBefore{0};
};

} // namespace qx715::cli
