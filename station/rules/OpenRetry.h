// Opening a port that has just appeared: for a moment the system may still refuse it (udev
// has not yet set its group, a modem manager is looking at it, the link points at a node
// not yet made), so such refusals are tried again for a while with a growing pause.
#pragma once

#include <chrono>
#include <system_error>

namespace qx715 {

struct TOpenRetryRule {
    std::chrono::milliseconds Window{2000};      // since the port appeared; no new try after it
    std::chrono::milliseconds FirstPause{50};    // after the first refusal
    std::chrono::milliseconds LongestPause{400}; // the pause doubles up to this
};

// Whether a refusal may pass by itself: no permission yet, busy, not there yet (POSIX
// EACCES, EBUSY, ENOENT; Windows access denied, sharing violation, file not found).
bool IsPassingOpenError(const std::error_code &error);

// The pause before try number attempt + 1 after try number attempt (1 and up) failed with
// error, elapsed after the port appeared; zero when no try follows (a lasting error, or the
// window would be over by then). The caller tries again once the pause has passed, doing
// other work meanwhile if it has any.
std::chrono::milliseconds OpenRetryPause(const TOpenRetryRule &rule, const std::error_code &error,
                                         int attempt, std::chrono::milliseconds elapsed);

} // namespace qx715
