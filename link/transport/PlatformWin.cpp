// Windows side of the platform calls.
#include "link/transport/Platform.h"

#include <windows.h>

#include <timeapi.h>

#include <mutex>
#include <set>

namespace qx715 {

namespace {

// The ports that hold a 1 ms timer resolution, each until it is released.
std::mutex FineTimerLock;
std::set<long long> FineTimerPorts;

} // namespace

void PlatformClearModemLines(long long nativeHandle) {
    HANDLE h = reinterpret_cast<HANDLE>(nativeHandle);
    // Disabled in the DCB too, so that a later SetCommState (the rate change) keeps them low.
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (GetCommState(h, &dcb) &&
        (dcb.fDtrControl != DTR_CONTROL_DISABLE || dcb.fRtsControl != RTS_CONTROL_DISABLE)) {
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        (void)SetCommState(h, &dcb);
    }
    // Refused on ports without modem lines (wine's pseudo-terminal ports): nothing to clear.
    (void)EscapeCommFunction(h, CLRDTR);
    (void)EscapeCommFunction(h, CLRRTS);
}

// Windows opens serial ports exclusively already: a second opener gets "Access is denied".
bool PlatformLockPort(long long) {
    return true;
}

void PlatformReleasePort(long long nativeHandle) {
    std::lock_guard<std::mutex> lock(FineTimerLock);
    if (FineTimerPorts.erase(nativeHandle) != 0)
        timeEndPeriod(1);
}

// Writes stay on the I/O thread: overlapped handles have no write that never waits.
std::size_t PlatformWriteNow(long long, const std::uint8_t *, std::size_t) {
    return 0;
}

// The serial driver ends a read after the 1 ms gap time-out only on the system's timer tick,
// 15.6 ms by default: each answer would be handed over up to a tick late, a third of the
// throughput at 115200 baud. While the port is open (one job) the process asks for 1 ms ticks.
std::string PlatformLowLatency(long long nativeHandle, const std::string &, const std::string &) {
    std::lock_guard<std::mutex> lock(FineTimerLock);
    if (FineTimerPorts.count(nativeHandle) == 0 && timeBeginPeriod(1) == TIMERR_NOERROR)
        FineTimerPorts.insert(nativeHandle);
    return "";
}

} // namespace qx715
