// A program the bench starts: its standard input and output are pipes to us, and its end
// gives its resource usage (processor time, peak resident memory).
#pragma once

#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace qx715::bench {

class TChild {
public:
    // env: extra NAME=VALUE entries; quiet: its error output goes to /dev/null. Throws
    // std::runtime_error when it cannot start.
    TChild(const std::string &program, const std::vector<std::string> &args,
           const std::vector<std::string> &env = {}, bool quiet = false);
    ~TChild(); // kills it when still running
    TChild(const TChild &) = delete;
    TChild &operator=(const TChild &) = delete;

    // The next line of its output starting with prefix (others are passed over); empty on
    // end of output or when timeout passes.
    std::string ReadLine(const std::string &prefix, std::chrono::milliseconds timeout);
    // To its standard input; false when it no longer reads.
    bool Write(const std::string &text);
    void CloseInput();
    void Signal(int signal);
    pid_t Pid() const { return FPid; }
    // Waits for its end; false on timeout (it is then killed). Usage() is valid afterwards.
    bool Wait(std::chrono::milliseconds timeout);
    const rusage &Usage() const { return FUsage; }
    int ExitStatus() const { return FStatus; }
    std::chrono::steady_clock::time_point Started() const { return FStarted; }

private:
    pid_t FPid = -1;
    int FIn = -1, FOut = -1;
    std::string FBuffered;
    rusage FUsage{};
    int FStatus = -1;
    std::chrono::steady_clock::time_point FStarted;
};

// Peak resident memory in MiB from a child's usage.
double PeakMiB(const rusage &usage);
// Processor time, user and system, in nanoseconds.
long long CpuNs(const rusage &usage);

// "key=value" out of a result line; empty when missing. error= takes the rest of the line.
std::string Field(const std::string &line, const std::string &key);
long long FieldInt(const std::string &line, const std::string &key);

} // namespace qx715::bench
