// The few calls that differ between POSIX and Windows; one implementation file for each.
#pragma once

#include <ctime>

namespace qx715 {

// Local broken-down time of secs.
void PlatformLocalTime(std::time_t secs, std::tm &out);

// De-asserts DTR and RTS on an open serial handle. Devices without modem lines (a
// pseudo-terminal) refuse the request; that is not an error.
void PlatformClearModemLines(long long nativeHandle);

} // namespace qx715
