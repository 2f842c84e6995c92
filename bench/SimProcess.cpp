// Simulator child process for the benchmarks.
#include "SimProcess.h"

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Starts the simulator with its standard output on a pipe and reads that pipe until the pty path,
// and the UDP port if asked for, are known. The constructor returns only then, so callers can
// connect at once; the destructor ends the child.
extern char **environ;

namespace qx715::bench {

TSimProcess::TSimProcess(const std::string &program, const std::vector<std::string> &args) {
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or fgets would never see the end of the pipe
    // if the child exits early.
    close(out[1]);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
    FILE *in = fdopen(out[0], "r");
    char line[512];
    const bool wantUdp = [&] {
        for (const auto &a : args)
            if (a == "--udp")
                return true;
        return false;
    }();
    // Stops at the last line needed, since a running simulator would leave fgets blocked.
    while ((FPty.empty() || (wantUdp && FUdpPort == 0)) && std::fgets(line, sizeof line, in)) {
        char path[400];
        int port = 0;
        if (std::sscanf(line, "PTY %399s", path) == 1)
            FPty = path;
        else if (std::sscanf(line, "UDP 127.0.0.1:%d", &port) == 1)
            FUdpPort = port;
    }
    std::fclose(in);
    if (FPty.empty())
        throw std::runtime_error("the simulator did not start");
}

TSimProcess::~TSimProcess() {
    if (FPid > 0) {
        // waitpid follows the signal so that no zombie remains.
        kill(FPid, SIGTERM);
        int status = 0;
        waitpid(FPid, &status, 0);
    }
}

} // namespace qx715::bench
