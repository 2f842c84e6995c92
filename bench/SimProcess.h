// The simulated instrument as a separate process, so the bench measures the tool alone.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace qx715::bench {

class TSimProcess {
public:
    // Starts the simulator with args and reads its "PTY" and "UDP" lines.
    TSimProcess(const std::string &program, const std::vector<std::string> &args);
    ~TSimProcess();
    const std::string &PtyPath() const { return FPty; }
    int UdpPort() const { return FUdpPort; }

private:
    pid_t FPid = -1;
    std::string FPty;
    int FUdpPort = 0;
};

} // namespace qx715::bench
