// fork/exec with pipes or a pty, one reader thread, and a bounded wait.
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qx715::test {

// Runs a program as a child with its output and errors gathered separately. The constructor forks
// and starts a reader thread, which appends to FOut and FErr under FLock, so a test can look at
// the output or send a signal while the child runs. Wait reaps the child, by force once the time
// is up, and joins the reader before it copies the texts. A child never waited for is ended by the
// destructor.
TChild::TChild(const std::vector<std::string> &args, const std::string &cwd, bool outOnTty) {
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (pipe(errPipe) != 0)
        throw std::runtime_error("pipe");
    if (outOnTty) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        // Fills in the master first and the slave second, matching a pipe's read and write ends,
        // so the code below treats both alike.
        if (openpty(&outPipe[0], &outPipe[1], nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty");
    } else if (pipe(outPipe) != 0) {
        throw std::runtime_error("pipe");
    }
    // Built before the fork: in the child of a process with several threads only async-signal-safe
    // calls are allowed until exec, and allocating is not one.
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    FStart = std::chrono::steady_clock::now();
    FPid = fork();
    if (FPid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        // execv returns only when it failed.
        _exit(127);
    }
    // While the parent held a write end itself, the reader would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    FOutFd = outPipe[0];
    FErrFd = errPipe[0];
    FReader = std::thread([this] { ReadLoop(); });
}

TChild::~TChild() {
    // Must happen before the members go: destroying a thread that is still joinable terminates the
    // process.
    if (!FWaited)
        Wait(std::chrono::milliseconds(0));
}

void TChild::ReadLoop() {
    pollfd fds[2] = {{FOutFd, POLLIN, 0}, {FErrFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // A closed channel has fd -1, which poll ignores, so the other one can be read on to
            // its end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(FLock);
                (i == 0 ? FOut : FErr).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // A pty master reports EIO once the child's side is closed: that is its end.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

void TChild::Signal(int signal) {
    kill(FPid, signal);
}

std::string TChild::OutSoFar() {
    std::lock_guard lock(FLock);
    return FOut;
}

TChildResult TChild::Wait(std::chrono::milliseconds timeout) {
    TChildResult result;
    if (!FWaited) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        bool ended = false;
        while (!ended) {
            rusage usage{};
            const pid_t r = wait4(FPid, &status, WNOHANG, &usage);
            FMaxRss = usage.ru_maxrss;
            if (r == FPid) {
                ended = true;
                break;
            }
            // Checked after wait4, so even a timeout of 0 notices a child that has already ended.
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            usleep(5000);
        }
        result.Took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - FStart);
        if (!ended) {
            kill(FPid, SIGKILL);
            // Collects the killed child so that no zombie stays behind.
            waitpid(FPid, &status, 0);
        }
        // A child ended by a signal gives -1 too, not just one killed here.
        FStatus = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The reader finishes when both channels are closed at the far end, so the texts are
        // complete from here on. A process the child left behind with its output still open would
        // hold this up.
        FReader.join();
        FWaited = true;
    }
    result.ExitStatus = FStatus;
    result.MaxRssKib = FMaxRss;
    std::lock_guard lock(FLock);
    result.Out = FOut;
    result.Err = FErr;
    return result;
}

TChildResult RunChild(const std::vector<std::string> &args, const std::string &cwd,
                      std::chrono::milliseconds timeout, bool outOnTty) {
    TChild child(args, cwd, outOnTty);
    return child.Wait(timeout);
}

} // namespace qx715::test
