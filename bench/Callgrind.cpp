// Instructions per block of the engine's own work: qx715-bench-work under callgrind for two
// image sizes, so start-up and the link's opening cancel out.
#include "BenchCases.h"
#include "Child.h"

#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace qx715::bench {

namespace {

constexpr long long SMALL = 64, LARGE = 576;

std::string FindOnPath(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// Instructions of one whole run; -1 when callgrind gave no count.
long long Collected(const std::string &valgrind, const std::string &program, long long blocks,
                    bool trace, bool bytewise) {
    std::vector<std::string> args{"--tool=callgrind", "--callgrind-out-file=/dev/null",
                                  "--log-fd=1", program, std::to_string(blocks)};
    if (bytewise)
        args.push_back("bytewise");
    if (!trace)
        args.push_back("notrace");
    TChild run(valgrind, args);
    long long count = -1;
    // Every line valgrind prints starts with its "==pid==" tag, so none is empty before the end.
    for (std::string line; !(line = run.ReadLine("", std::chrono::milliseconds(120000))).empty();) {
        const std::size_t at = line.find("Collected : ");
        if (at != std::string::npos)
            count = std::atoll(line.c_str() + at + 12);
    }
    run.Wait(std::chrono::milliseconds(120000));
    return run.ExitStatus() == 0 ? count : -1;
}

} // namespace

double InstructionsPerBlock(const TBenchPaths &paths, bool trace, bool bytewise,
                            std::string &error) {
    const std::string valgrind = FindOnPath("valgrind");
    if (valgrind.empty()) {
        error = "valgrind is not installed";
        return 0;
    }
    const std::string program = paths.Dir + "/qx715-bench-work";
    const long long small = Collected(valgrind, program, SMALL, trace, bytewise);
    const long long large = Collected(valgrind, program, LARGE, trace, bytewise);
    if (small < 0 || large < 0) {
        error = "callgrind gave no count";
        return 0;
    }
    return double(large - small) / double(LARGE - SMALL);
}

} // namespace qx715::bench
