// The local time of the trace's timestamps.
#include "link/trace/LocalTime.h"

namespace qx715 {

void PlatformLocalTime(std::time_t secs, std::tm &out) {
#ifdef _WIN32
    localtime_s(&out, &secs);
#else
    localtime_r(&secs, &out);
#endif
}

} // namespace qx715
