// Turns Ctrl-C (SIGINT) and SIGTERM into a cancel request on the event queue. The signal is
// taken by Asio on a small thread of its own, so no work happens inside a signal handler.
#pragma once

#include "JobEvents.h"

#include <memory>

namespace qx715::cli {

class TCancelWatch {
public:
    explicit TCancelWatch(TEventQueue &queue);
    ~TCancelWatch(); // the signals get their default handling back
    TCancelWatch(const TCancelWatch &) = delete;
    TCancelWatch &operator=(const TCancelWatch &) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qx715::cli
