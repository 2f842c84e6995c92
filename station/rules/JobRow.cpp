// What each of a running job's events means for its port's row.
#include "station/rules/JobRow.h"

#include <type_traits>
#include <variant>

namespace qx715 {

bool IsJobEnd(const TJobEvent &event) {
    return std::holds_alternative<TJobDone>(event) || std::holds_alternative<TJobFailed>(event);
}

void FollowJobEvent(TPortRow &row, const TJobEvent &event, TClock::time_point at) {
    std::visit(
        [&](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, TJobStarted>) {
                row.Started = at;
                row.State = TRowState::rsRunning;
            } else if constexpr (std::is_same_v<T, TJobProgress>) {
                if (e.Done < row.Done)
                    row.BytesSent += row.Done; // a new transfer began
                row.Done = e.Done;
                row.Total = e.Total;
            } else if constexpr (std::is_same_v<T, TJobStatusText>) {
                row.Status = e.Text;
            } else if constexpr (std::is_same_v<T, TJobFileSent>) {
                row.SawFile = true;
            } else if constexpr (std::is_same_v<T, TJobRetry>) {
                // A block the answer rule sends again on purpose spends an attempt, but says
                // nothing of the line.
                ++(e.OnPurpose ? row.Resends : row.Retries);
            } else if constexpr (std::is_same_v<T, TJobTraceNotSaved>) {
                row.TraceError = e.Reason;
            } else if constexpr (std::is_same_v<T, TJobRateChangeSent>) {
                row.RateChangeSent = true;
                row.RateChangeAcked = e.Acknowledged;
            } else if constexpr (std::is_same_v<T, TJobDeviceAnswer>) {
                row.DeviceAnswer = e.Payload;
            }
        },
        event);
}

} // namespace qx715
