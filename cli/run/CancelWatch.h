// Turns Ctrl-C (SIGINT) and SIGTERM into a cancel request on the event queue; a closed terminal
// or a closed output pipe (SIGHUP, SIGPIPE) does not stop the jobs. On Windows Ctrl-C and
// Ctrl-Break cancel, and a closed console window cancels and holds the process until the jobs
// have ended, within the few seconds Windows leaves. No work happens inside a signal handler:
// POSIX signals are taken by Asio on a small thread of its own.
#pragma once

#include "JobEvents.h"

#include <memory>

namespace qx715::cli {

class TCancelWatch {
public:
    explicit TCancelWatch(TEventQueue &queue);
    ~TCancelWatch(); // the jobs have ended: the signals get their default handling back
    TCancelWatch(const TCancelWatch &) = delete;
    TCancelWatch &operator=(const TCancelWatch &) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qx715::cli
