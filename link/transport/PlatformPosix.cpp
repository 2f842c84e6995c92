// POSIX side of the platform calls.
#include "link/transport/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace qx715 {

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

std::size_t PlatformWriteNow(long long nativeHandle, const std::uint8_t *bytes,
                             std::size_t length) {
    // The descriptor is non-blocking (the serial layer opens it so): the caller holds the
    // port's lock, and a write that could wait would hold up a cancel.
    const ssize_t n = ::write(static_cast<int>(nativeHandle), bytes, length);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

namespace {

void SetLowLatencyMode(int fd) {
#ifdef __linux__
    // Pseudo-terminals and many USB drivers do not know the request; some refuse the change.
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) == 0 && (info.flags & ASYNC_LOW_LATENCY) == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        (void)ioctl(fd, TIOCSSERIAL, &info);
    }
#else
    (void)fd;
#endif
}

// The tty's name in sysfs: the last part of the device's path, links (by-id names) followed.
std::string TtyName(const std::string &portName) {
    char resolved[PATH_MAX];
    const std::string path = realpath(portName.c_str(), resolved) ? resolved : portName;
    return path.substr(path.find_last_of('/') + 1);
}

bool ReadNumber(const std::string &path, int &value) {
    std::ifstream in(path);
    return static_cast<bool>(in >> value);
}

} // namespace

std::string PlatformLowLatency(long long nativeHandle, const std::string &portName,
                               const std::string &sysfsRoot) {
    SetLowLatencyMode(static_cast<int>(nativeHandle));
    const std::string tty = sysfsRoot + "/class/tty/" + TtyName(portName);
    // ftdi_sio keeps the timer on the port's own device, other drivers on its parent. The
    // adapter holds received bytes back for up to this long: 16 ms out of the box.
    for (const std::string &path :
         {tty + "/device/latency_timer", tty + "/device/../latency_timer"}) {
        int ms = 0;
        if (!ReadNumber(path, ms))
            continue;
        if (ms <= 1)
            return "";
        {
            std::ofstream out(path);
            out << "1\n";
        }
        int now = ms;
        if (ReadNumber(path, now) && now <= 1)
            return "";
        char shown[PATH_MAX];
        const std::string where = realpath(path.c_str(), shown) ? shown : path;
        return portName + ": the USB adapter's latency timer is " + std::to_string(now) +
               " ms and could not be set to 1 ms, which slows every block down. Fix: sudo sh -c "
               "'echo 1 > " +
               where +
               "', or for good a udev rule: ACTION==\"add\", "
               "SUBSYSTEM==\"usb-serial\", ATTR{latency_timer}=\"1\"";
    }
    return "";
}

} // namespace qx715
