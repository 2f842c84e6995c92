// Programs the bench starts.
#include "Child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts a program with pipes on its standard input and output, reads its output line by line
// against a deadline, and reaps it together with its resource usage. The constructor spawns,
// callers then read and write, and Wait fills in the status and usage that the accessors hand out.
// A process id above zero means a child not yet reaped, which is what Signal, Wait and the
// destructor test. The free functions at the end turn usage and result lines into numbers.
extern char **environ;

namespace qx715::bench {

TChild::TChild(const std::string &program, const std::vector<std::string> &args,
               const std::vector<std::string> &env, bool quiet) {
    int in[2], out[2];
    // Close-on-exec keeps these pipe ends out of other children; one holding a copy of a write end
    // would keep the reader from seeing the end. The dup2 copies on 0 and 1 lose the flag, so this
    // child keeps those two.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText(env);
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    for (auto &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    FStarted = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While we held the child's output end, read could not report end of output after the child
    // exits.
    close(out[1]);
    FIn = in[1];
    FOut = out[0];
    // posix_spawn returns the error number as its result, hence strerror(rc) and not errno.
    if (rc != 0) {
        FPid = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
}

TChild::~TChild() {
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    CloseInput();
    if (FOut >= 0)
        close(FOut);
}

std::string TChild::ReadLine(const std::string &prefix, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read can bring several lines, so the buffer is used up before the pipe is touched.
        // Lines without the prefix are dropped for good, and a last piece without a newline is not
        // returned.
        for (std::size_t end; (end = FBuffered.find('\n')) != std::string::npos;) {
            std::string line = FBuffered.substr(0, end);
            FBuffered.erase(0, end + 1);
            if (line.rfind(prefix, 0) == 0)
                return line;
        }
        // One deadline covers the whole call, so lines passed over do not extend it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{FOut, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return "";
        char chunk[4096];
        const ssize_t n = read(FOut, chunk, sizeof chunk);
        if (n <= 0)
            return "";
        FBuffered.append(chunk, static_cast<std::size_t>(n));
    }
}

void TChild::Signal(int signal) {
    if (FPid > 0)
        kill(FPid, signal);
}

bool TChild::Write(const std::string &text) {
    std::size_t done = 0;
    while (FIn >= 0 && done < text.size()) {
        const ssize_t n = ::write(FIn, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR)
            return false;
        // A short write moves done on by n; an interrupted one adds nothing and is tried again.
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return done == text.size();
}

void TChild::CloseInput() {
    if (FIn >= 0)
        close(FIn);
    FIn = -1;
}

bool TChild::Wait(std::chrono::milliseconds timeout) {
    if (FPid <= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t got = wait4(FPid, &FStatus, WNOHANG, &FUsage);
        if (got == FPid) {
            // Once reaped, the id may be given to another process, so it is forgotten before
            // Signal or the destructor could kill by it.
            FPid = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(FPid, SIGKILL);
            wait4(FPid, &FStatus, 0, &FUsage);
            FPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

double PeakMiB(const rusage &usage) {
    // Linux gives ru_maxrss in KiB: 51200 becomes 50 MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

long long CpuNs(const rusage &usage) {
    return (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000'000 +
           (static_cast<long long>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
}

std::string Field(const std::string &line, const std::string &key) {
    // The space before the key keeps "blocks" from matching inside "timed_blocks=". In "RESULT
    // ok=1" the tag " ok=" is found at 7 of the padded line, so the value starts at 7 + 4 - 1 = 10
    // of the line itself.
    const std::string tag = " " + key + "=";
    const std::size_t at = (" " + line).find(tag);
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + tag.size() - 1;
    if (key == "error")
        return line.substr(from);
    return line.substr(from, line.find(' ', from) - from);
}

long long FieldInt(const std::string &line, const std::string &key) {
    return std::atoll(Field(line, key).c_str());
}

} // namespace qx715::bench
