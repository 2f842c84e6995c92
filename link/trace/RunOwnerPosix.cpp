// Process ids on POSIX: kill with signal 0 asks without sending anything.
#include "link/trace/RunOwner.h"

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace qx715 {

std::uint64_t CurrentProcessId() {
    return static_cast<std::uint64_t>(::getpid());
}

bool ProcessRunning(std::uint64_t id) {
    // A process of another user still runs: the refusal says it is there.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

} // namespace qx715
