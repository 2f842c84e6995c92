// The retry rule for opening a port that has just appeared.
#include "station/rules/OpenRetry.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qx715 {

bool IsPassingOpenError(const std::error_code &error) {
    if (!error)
        return false;
#ifdef _WIN32
    // A system code is judged here alone; errors of other categories fall through to the portable
    // conditions below.
    if (error.category() == std::system_category()) {
        const int code = error.value();
        return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
               code == ERROR_FILE_NOT_FOUND;
    }
#endif
    const std::error_condition condition = error.default_error_condition();
    return condition == std::errc::permission_denied ||
           condition == std::errc::device_or_resource_busy ||
           condition == std::errc::no_such_file_or_directory;
}

// With the default rule, attempts 1 to 5 give pauses of 50, 100, 200, 400 and 400 ms while the
// window lasts.
std::chrono::milliseconds OpenRetryPause(const TOpenRetryRule &rule, const std::error_code &error,
                                         int attempt, std::chrono::milliseconds elapsed) {
    using std::chrono::milliseconds;
    if (!IsPassingOpenError(error) || attempt < 1)
        return milliseconds{0};
    milliseconds pause = rule.FirstPause;
    // Doubling stops at the limit, so a large attempt number cannot overflow the pause; the min
    // below trims an overshoot.
    for (int i = 1; i < attempt && pause < rule.LongestPause; ++i)
        pause *= 2;
    pause = std::min(pause, rule.LongestPause);
    // The pause must fit the window too: by default 400 ms at 1600 elapsed passes, at 1700 it
    // gives zero.
    if (pause <= milliseconds{0} || elapsed + pause > rule.Window)
        return milliseconds{0};
    return pause;
}

} // namespace qx715
