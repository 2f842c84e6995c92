// Turns Ctrl-C (SIGINT) and SIGTERM into a cancel request on the event queue; a closed output
// pipe (SIGPIPE) does not stop the jobs, nor does a closed terminal (SIGHUP), which for the
// station is a request to stop once the running jobs have ended. On Windows Ctrl-C and
// Ctrl-Break cancel, and a closed console window cancels and holds the process until the jobs
// have ended, within the few seconds Windows leaves. No work happens inside a signal handler:
// POSIX signals are taken by Asio on a small thread of its own.
#pragma once

#include "station/EventQueue.h"

#include <memory>

namespace qx715::cli {

enum class ECancelWatchHangUp {
    Ignored,        // a single transfer: a hang-up never stops it
    EndsTheStation, // --watch: a TStopAsked event, so no orphan keeps the ports "in use"
};

class TCancelWatch {
public:
    explicit TCancelWatch(TEventQueue &queue,
                          ECancelWatchHangUp hangUp = ECancelWatchHangUp::Ignored);
    // The jobs have ended. The signals stay held off until the process exits, so that one
    // coming during the summary or the teardown cannot end the run by the signal: every run
    // ends with its own exit status.
    ~TCancelWatch();
    TCancelWatch(const TCancelWatch &) = delete;
    TCancelWatch &operator=(const TCancelWatch &) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qx715::cli
