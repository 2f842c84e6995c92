// A row's figures over the job's time.
#include "station/rules/PortRow.h"

namespace qx715 {

double TPortRow::Seconds(TClock::time_point now) const {
    const TClock::time_point end = IsOver() ? Ended : now;
    return std::chrono::duration<double>(end - Started).count();
}

double TPortRow::Rate(TClock::time_point now) const {
    const double seconds = Seconds(now);
    // When the job is over its last transfer has been added to BytesSent already.
    const std::int64_t bytes = IsOver() ? BytesSent : BytesSent + Done;
    return seconds > 0 && bytes > 0 ? static_cast<double>(bytes) / seconds : 0.0;
}

} // namespace qx715
