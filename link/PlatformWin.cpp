// Windows side of the platform calls.
#include "Platform.h"

#include <windows.h>

namespace qx715 {

void PlatformLocalTime(std::time_t secs, std::tm &out) {
    localtime_s(&out, &secs);
}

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

void PlatformReleasePort(long long) {}

std::string PlatformPortOpenHint(const std::string &, int err) {
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
        return " (the port is in use by another program)";
    return "";
}

// Writes stay on the I/O thread: overlapped handles have no write that never waits.
std::size_t PlatformWriteNow(long long, const std::uint8_t *, std::size_t) {
    return 0;
}

std::string PlatformLowLatency(long long, const std::string &, const std::string &) {
    return "";
}

} // namespace qx715
