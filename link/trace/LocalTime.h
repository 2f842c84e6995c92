// The local time of the trace's timestamps, which POSIX and Windows work out differently.
#pragma once

#include <ctime>

namespace qx715 {

// Local broken-down time of secs.
void PlatformLocalTime(std::time_t secs, std::tm &out);

} // namespace qx715
