// Windows side of the platform calls.
#include "Platform.h"

#include <windows.h>

namespace qx715 {

void PlatformLocalTime(std::time_t secs, std::tm &out) { localtime_s(&out, &secs); }

void PlatformClearModemLines(long long nativeHandle) {
    HANDLE h = reinterpret_cast<HANDLE>(nativeHandle);
    EscapeCommFunction(h, CLRDTR);
    EscapeCommFunction(h, CLRRTS);
}

bool PlatformLockPort(long long) { return true; }

void PlatformReleasePort(long long) {}

std::string PlatformPortOpenHint(const std::string &, int err) {
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
        return " (the port is in use by another program)";
    return "";
}

} // namespace qx715
