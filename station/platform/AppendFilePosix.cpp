// The whole-line append on POSIX: O_APPEND puts each write at the end at once, and flock keeps
// the "is it empty" look and the write together among writers, threads and processes alike
// (each call has its own open file, so its own lock).
#include "station/platform/AppendFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx715 {

namespace {

TAppendProblem SystemProblem() {
    const int error = errno;
    return {std::strerror(error), std::error_code(error, std::generic_category())};
}

} // namespace

TAppendProblem AppendWhole(const std::string &path, const std::string &firstText,
                           const std::string &text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return SystemProblem();
    TAppendProblem problem;
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            problem = SystemProblem();
            break;
        }
    struct stat info {};
    if (problem.empty() && ::fstat(fd, &info) != 0)
        problem = SystemProblem();
    if (problem.empty()) {
        const std::string whole = info.st_size == 0 ? firstText + text : text;
        ssize_t wrote = -1;
        do
            wrote = ::write(fd, whole.data(), whole.size());
        while (wrote < 0 && errno == EINTR);
        if (wrote < 0)
            problem = SystemProblem();
        else if (static_cast<std::size_t>(wrote) != whole.size())
            problem = {"only part of the line was written (disk full?)",
                       std::make_error_code(std::errc::no_space_on_device)};
        // A torn line would stay in the file under the whole one that a later retry writes.
        if (!problem.empty() && wrote > 0 && ::ftruncate(fd, info.st_size) != 0)
            problem.Text +=
                "; the torn line could not be cut off (" + std::string(std::strerror(errno)) + ")";
    }
    ::close(fd); // also ends the lock
    return problem;
}

} // namespace qx715
