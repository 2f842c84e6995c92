// Plain words for the two port failures users hit most: a port that another program holds and
// a port without permission. Both stay error code -5; this only adds the explanation.
#pragma once

#include "link/protocol/CommExceptions.h"

#include <string>

namespace qx715 {

struct TPortFacts {
    bool Exists = false;
    bool Accessible = true; // the current user may read and write it
    std::string Group;      // the group that owns the device (POSIX)
};

// Looks at the device file without opening it (an open would pulse the modem lines).
TPortFacts GatherPortFacts(const std::string &port);

// True when port leads to something that is there but is no serial port's device (a by-id link
// to a file or a folder); looked at without opening it.
bool NotASerialPort(const std::string &port);
inline constexpr const char *NOT_A_SERIAL_PORT_TEXT = "not a serial port";

// The explanation for an open failure with its cause; empty when there is none.
std::string PortOpenHint(const std::string &port, const TFailureCause &cause,
                         const TPortFacts &facts);

} // namespace qx715
