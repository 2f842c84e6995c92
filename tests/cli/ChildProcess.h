// Runs the built qx715 as a child process, standard output on a pipe or on a pseudo-terminal.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx715::test {

struct TChildResult {
    int ExitStatus = -1; // -1 when it did not end in time (it is killed then)
    std::string Out;
    std::string Err;
    std::chrono::milliseconds Took{0};
    long MaxRssKib = 0; // the child's peak resident memory
};

class TChild {
public:
    // args[0] is the program; cwd the folder it runs in. With outOnTty its standard output is
    // the slave of a fresh pseudo-terminal (100 columns), as on a user's terminal.
    TChild(const std::vector<std::string> &args, const std::string &cwd, bool outOnTty = false);
    ~TChild();
    TChild(const TChild &) = delete;
    TChild &operator=(const TChild &) = delete;

    void Signal(int signal);
    // Standard output gathered so far.
    std::string OutSoFar();
    // Waits until the child has ended (killing it after timeout) and its output is read.
    TChildResult Wait(std::chrono::milliseconds timeout);

private:
    void ReadLoop();

    int FPid = -1;
    int FOutFd = -1;
    int FErrFd = -1;
    std::chrono::steady_clock::time_point FStart;
    std::mutex FLock;
    std::string FOut;
    std::string FErr;
    std::thread FReader;
    bool FWaited = false;
    int FStatus = -1;
    long FMaxRss = 0;
};

// Runs args to the end; a convenience for short runs.
TChildResult RunChild(const std::vector<std::string> &args, const std::string &cwd,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30),
                      bool outOnTty = false);

} // namespace qx715::test
