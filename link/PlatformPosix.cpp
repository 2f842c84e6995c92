// POSIX side of the platform calls.
#include "Platform.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace qx715 {

void PlatformLocalTime(std::time_t secs, std::tm &out) { localtime_r(&secs, &out); }

void PlatformClearModemLines(long long nativeHandle) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    // ENOTTY/EINVAL on a pseudo-terminal: no modem lines to clear.
    (void)ioctl(static_cast<int>(nativeHandle), TIOCMBIC, &lines);
}

} // namespace qx715
