// How long the sender waits before it tries the database again after its failures-th failure in
// a row: half a second, doubled each time, never more than half a minute, so a database back
// after a night away is reached within 30 s and one that is down is asked twice a minute.
#pragma once

#include <chrono>

namespace qx715 {

inline constexpr std::chrono::milliseconds RECONNECT_FIRST{500};
inline constexpr std::chrono::milliseconds RECONNECT_MOST{30000};

constexpr std::chrono::milliseconds ReconnectPause(int failures) {
    if (failures <= 0)
        return std::chrono::milliseconds(0);
    std::chrono::milliseconds pause = RECONNECT_FIRST;
    for (int i = 1; i < failures && pause < RECONNECT_MOST; ++i)
        pause *= 2;
    return pause < RECONNECT_MOST ? pause : RECONNECT_MOST;
}

static_assert(ReconnectPause(0).count() == 0);
static_assert(ReconnectPause(1) == RECONNECT_FIRST);
static_assert(ReconnectPause(6).count() == 16000);
static_assert(ReconnectPause(7) == RECONNECT_MOST);
static_assert(ReconnectPause(1000000) == RECONNECT_MOST);

} // namespace qx715
