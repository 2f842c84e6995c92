// The open try on POSIX: read and write, no controlling terminal, no wait for carrier.
#include "station/platform/PortOpen.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace qx715 {

std::error_code TryOpenPort(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno, std::system_category()};
    ::close(fd);
    return {};
}

} // namespace qx715
