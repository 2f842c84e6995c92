// Port failure explanations on POSIX: EBUSY / a held lock, and group permissions.
#include "station/platform/PortHint.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx715 {

// Explains why a port would not open, from the open's error code and facts read from the device
// file. GatherPortFacts collects the facts, and PortOpenHint turns them into advice, looking at a
// busy port before permissions.
TPortFacts GatherPortFacts(const std::string &port) {
    TPortFacts facts;
    struct stat st {};
    if (stat(port.c_str(), &st) != 0)
        return facts;
    facts.Exists = true;
    facts.Accessible = access(port.c_str(), R_OK | W_OK) == 0;
    // A group id without an entry gives null; Group then stays empty and the hint leaves out the
    // usermod advice.
    if (const group *g = getgrgid(st.st_gid))
        facts.Group = g->gr_name;
    return facts;
}

bool NotASerialPort(const std::string &port) {
    struct stat st {};
    // stat follows links, so a by-id link is judged by its target; a missing port gives false.
    return stat(port.c_str(), &st) == 0 && !S_ISCHR(st.st_mode);
}

std::string PortOpenHint(const std::string &port, const TFailureCause &cause,
                         const TPortFacts &facts) {
    const std::error_code &ec = cause.Code;
    // A held lock is refused with EAGAIN (flock) or EBUSY (an exclusive open).
    if (ec == std::errc::device_or_resource_busy || ec == std::errc::resource_unavailable_try_again)
        return port + " is in use by another program (a terminal program or another qx715?); "
                      "close it and try again";
    // Without Exists no permission is blamed, as Accessible keeps its default of true when stat
    // fails.
    if (facts.Exists && (!facts.Accessible || ec == std::errc::permission_denied ||
                         ec == std::errc::operation_not_permitted)) {
        std::string hint = "no permission to open " + port;
        if (!facts.Group.empty())
            hint += "; members of the group '" + facts.Group + "' may open it: sudo usermod -aG " +
                    facts.Group + " $USER, then log in again";
        return hint;
    }
    return {};
}

} // namespace qx715
