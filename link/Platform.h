// The few calls that differ between POSIX and Windows; one implementation file for each.
#pragma once

#include <ctime>
#include <string>

namespace qx715 {

// Local broken-down time of secs.
void PlatformLocalTime(std::time_t secs, std::tm &out);

// De-asserts DTR and RTS on an open serial handle. Devices without modem lines (a
// pseudo-terminal) refuse the request; that is not an error.
void PlatformClearModemLines(long long nativeHandle);

// Takes the open port for this process alone. False when another program holds it.
// (Windows opens serial ports exclusively already.)
bool PlatformLockPort(long long nativeHandle);
// Gives the port up again before it is closed.
void PlatformReleasePort(long long nativeHandle);

// Extra words for a port that failed to open with the system error code err, naming what
// would help (on Linux: the group that grants access to the device); may be empty.
std::string PlatformPortOpenHint(const std::string &portName, int err);

} // namespace qx715
