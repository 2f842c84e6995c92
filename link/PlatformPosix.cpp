// POSIX side of the platform calls.
#include "Platform.h"

#include <cerrno>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

namespace qx715 {

void PlatformLocalTime(std::time_t secs, std::tm &out) { localtime_r(&secs, &out); }

void PlatformClearModemLines(long long nativeHandle) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    // ENOTTY/EINVAL on a pseudo-terminal: no modem lines to clear.
    (void)ioctl(static_cast<int>(nativeHandle), TIOCMBIC, &lines);
}

bool PlatformLockPort(long long nativeHandle) {
    const int fd = static_cast<int>(nativeHandle);
    // The advisory lock is what other serial tools look at; it also holds against root,
    // which TIOCEXCL does not.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    (void)ioctl(fd, TIOCEXCL);
    return true;
}

void PlatformReleasePort(long long nativeHandle) {
    // The exclusive flag belongs to the device, not to our descriptor: clear it, or the next
    // open fails while anyone else still has the device open.
    (void)ioctl(static_cast<int>(nativeHandle), TIOCNXCL);
}

std::string PlatformPortOpenHint(const std::string &portName, int err) {
    if (err == EBUSY)
        return " (the port is in use by another program)";
    if (err != EACCES && err != EPERM)
        return "";
    struct stat st {};
    if (stat(portName.c_str(), &st) != 0)
        return "";
    const group *g = getgrgid(st.st_gid);
    if (g == nullptr)
        return "";
    return std::string(" (members of the group '") + g->gr_name +
           "' may use it: sudo usermod -aG " + g->gr_name + " $USER, then log in again)";
}

} // namespace qx715
