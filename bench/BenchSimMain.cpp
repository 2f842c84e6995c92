// qx715-bench-sim: the line-paced instrument for the bench. Prints "PTY <path>" (and
// "UDP <port>"), serves until its standard input closes, then prints one "STATS" line.
#include "PacedPty.h"
#include "Percentile.h"
#include "TimedUdp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace qx715;
using namespace qx715::bench;

// Puts one simulated device behind a paced PTY and, with --udp, a UDP port as well, then reports
// what both links measured. The PTY, PRIORITY and UDP lines go out before Run blocks, because a
// parent process needs them to know where to connect. An unknown option ends with status 2, an
// exception with 1, and a finished run with 0.
int main(int argc, char **argv) {
    TPacedOptions options;
    bool udp = false, silent = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unpaced") == 0)
            options.Paced = false;
        else if (std::strcmp(argv[i], "--silent") == 0)
            silent = true;
        else if (std::strcmp(argv[i], "--udp") == 0)
            udp = true;
        else {
            std::fprintf(stderr, "usage: qx715-bench-sim [--unpaced] [--silent] [--udp]\n");
            return 2;
        }
    }
    // Sleeps end when asked, not up to 50 us later, and a busy machine does not make the line
    // late: real-time priority where we may have it (root), else as precise as we get.
    (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // A refusal is not an error: the run goes on at normal priority, and the PRIORITY line says
    // so. This is done before the links are built because on Linux a new thread takes its
    // scheduling from the one that creates it.
    sched_param priority{};
    priority.sched_priority = 50;
    const bool realtime = sched_setscheduler(0, SCHED_FIFO, &priority) == 0;
    try {
        sim::TSimDevice device;
        // Added before either link exists, so the fault is in place from the first request.
        if (silent)
            device.AddFault({sim::TSimFaultKind::NoAnswer, -1, 0, -1, 0});
        TPacedPty pty(device, options);
        std::unique_ptr<TTimedUdp> udpSim;
        if (udp)
            udpSim = std::make_unique<TTimedUdp>(device);
        std::printf("PTY %s\n", pty.Path().c_str());
        std::printf("PRIORITY %s\n", realtime ? "real-time" : "normal");
        if (udpSim)
            std::printf("UDP %u\n", static_cast<unsigned>(udpSim->Port()));
        // Output to a pipe is fully buffered, so without this flush the parent would wait for the
        // PTY line until it timed out.
        std::fflush(stdout);
        pty.Run(STDIN_FILENO);
        TUdpStats u;
        // Stopped before its statistics are read. Without --udp, u keeps its defaults and the udp_
        // fields are still printed, so the line has the same fields either way.
        if (udpSim) {
            udpSim->Stop();
            u = udpSim->Stats();
        }
        const TPacedStats s = pty.Stats();
        // MeasureCli looks up program_hash by name, so each field must stay a space-separated
        // key=value.
        std::printf("STATS blocks=%lld span_ns=%lld baud=%d turns=%zu turn_p50_ns=%lld "
                    "turn_p99_ns=%lld turn_max_ns=%lld late_p50_ns=%lld late_p99_ns=%lld "
                    "late_max_ns=%lld udp_blocks=%lld udp_span_ns=%lld udp_turn_p50_ns=%lld "
                    "udp_turn_p99_ns=%lld program_size=%zu program_hash=%llu\n",
                    static_cast<long long>(s.Blocks), static_cast<long long>(s.SpanNs), s.Baud,
                    s.TurnaroundNs.size(), static_cast<long long>(Percentile(s.TurnaroundNs, 0.5)),
                    static_cast<long long>(Percentile(s.TurnaroundNs, 0.99)),
                    static_cast<long long>(Percentile(s.TurnaroundNs, 1.0)),
                    static_cast<long long>(Percentile(s.LatenessNs, 0.5)),
                    static_cast<long long>(Percentile(s.LatenessNs, 0.99)),
                    static_cast<long long>(Percentile(s.LatenessNs, 1.0)),
                    static_cast<long long>(u.Blocks), static_cast<long long>(u.SpanNs),
                    static_cast<long long>(Percentile(u.TurnaroundNs, 0.5)),
                    static_cast<long long>(Percentile(u.TurnaroundNs, 0.99)), s.ProgramSize,
                    static_cast<unsigned long long>(s.ProgramHash));
        std::fflush(stdout);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qx715-bench-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
