// The one interface between the job engine and its front-end (window, command line, test).
#pragma once

#include "LinkSettings.h"

#include <cstdint>
#include <string>

namespace qx715 {

// All calls come from the engine's worker thread. Events of one job come in this order:
// CommStarted, then CommProgress / CommStatusText / CommRetry, then CommErrorText followed by
// CommFailed, or CommDone. Exactly one of CommDone and CommFailed ends every job.
class TCommObserver {
public:
    virtual ~TCommObserver() = default;

    // At job start: port, rate and peer for this job.
    virtual TLinkSettings CommSettings() = 0;
    // The program folder, with its trailing separator (for the default trace path).
    virtual std::string CommExeDir() = 0;
    // At job start: where the job's trace goes (written to "<path>.part" as the job runs, put
    // in place at its end); debug.log in the program folder unless the front-end says otherwise.
    virtual std::string CommTracePath() { return CommExeDir() + "debug.log"; }

    virtual void CommStarted() {}
    // Bytes of the current transfer sent so far, of total. Must not block.
    virtual void CommProgress(std::int32_t done, std::int32_t total) = 0;
    // After every block the instrument acknowledged, unthrottled: bytes of the current transfer
    // acknowledged so far, of total. Runs on the block's turnaround: no locks, no allocation.
    virtual void CommAcknowledged(std::int32_t done, std::int32_t total) {
        (void)done, (void)total;
    }
    // Text for the status panel (the download's "DOWNLOAD caption").
    virtual void CommStatusText(const std::string &text) = 0;
    // The error text of a failing job; always delivered before its CommFailed.
    virtual void CommErrorText(const std::string &text) = 0;
    // The job succeeded. The worker does not park until the front-end has called
    // TCommThread::DoneTaken() (from any thread, also from inside this call).
    virtual void CommDone() = 0;
    // The job failed: result kind (JOB_RESULT_ERROR or JOB_RESULT_UNKNOWN) and error code.
    virtual void CommFailed(std::int32_t result, std::int32_t errorCode) = 0;
    // debug.log could not be written; the job's own outcome follows as usual.
    virtual void CommTraceNotSaved(const std::string &path, const std::string &reason) = 0;
    // A request goes out again (attempt 2 or later) because its answer did not come.
    virtual void CommRetry(std::uint16_t command, std::uint32_t address, int attempt) {
        (void)command, (void)address, (void)attempt;
    }
    // Right after the port opened: something about it will slow the link down (a USB
    // adapter's latency timer that could not be lowered), with the fix. The job goes on.
    virtual void CommWarning(const std::string &text) { (void)text; }
};

} // namespace qx715
