// qx715-bench-fleet COUNT: COUNT paced instruments on pseudo-terminals in one thread. Prints
// "PTY <path>" for each; a "STATS" line on standard input prints one "STATS" line per
// instrument (its run since the last) and an "END" line, and powers them on again; the end of
// standard input ends it.
#include "FleetPty.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

using namespace qx715::bench;

int main(int argc, char **argv) {
    const int count = argc == 2 ? std::atoi(argv[1]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: qx715-bench-fleet COUNT\n");
        return 2;
    }
    // Timed wake-ups end when asked, not up to 50 us later.
    (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    try {
        TFleet fleet(count);
        for (const std::string &path : fleet.Paths())
            std::printf("PTY %s\n", path.c_str());
        std::fflush(stdout);
        std::string line;
        while (fleet.Serve(STDIN_FILENO)) {
            char c = 0;
            while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
                line += c;
            if (line == "STATS") {
                const long long wakeUps = fleet.WakeUps();
                int i = 0;
                for (const TFleetStats &s : fleet.Take())
                    std::printf("STATS i=%d blocks=%lld phase_ns=%lld late_max_ns=%lld "
                                "program_size=%zu program_hash=%llu\n",
                                i++, s.Blocks, s.PhaseNs, s.LateMaxNs, s.ProgramSize,
                                static_cast<unsigned long long>(s.ProgramHash));
                std::printf("END wakeups=%lld\n", wakeUps);
                std::fflush(stdout);
            }
            if (c != '\n')
                break; // standard input ended
            line.clear();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qx715-bench-fleet: %s\n", e.what());
        return 1;
    }
    return 0;
}
