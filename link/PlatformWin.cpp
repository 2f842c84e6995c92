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

} // namespace qx715
